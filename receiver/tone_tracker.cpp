#include "receiver/tone_tracker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvatelis {

namespace {

constexpr double kLowestTone = 200.0;
constexpr double kHighestTone = 2500.0;
constexpr double kHintReach = 60.0;          // Hz either side of a tone hint
// Frames after an estimated frame that it waits for. Until a tone is locked, about a second, so a
// tone is found before its first element is estimated; once locked, only what the tone measurement
// reaches ahead, so live lines come out soon after their audio.
constexpr int kSearchLookahead = 31;
constexpr int kLockedLookahead = 2;
constexpr int kMeasureHalfWidth = 7;         // frames either side averaged to measure the tone
// A locked tracker measures the tone as far back as its lookahead falls short of the measurement's
// reach. At 20 Hz/s of drift, the tone moves 3 Hz in that time: nothing to a 32 ms detector window.
constexpr int kFilterLag = kMeasureHalfWidth - kLockedLookahead;
// The noise floor: the median of about a second of frames, mostly past ones, or of the last few
// where that is higher. A floor that rises at once (as after a clean carrier) would otherwise be
// taken too low until the long median caught up, and noise would pass for the tone.
constexpr int kNoiseBack = 26;
constexpr int kNoiseAhead = kLockedLookahead;
constexpr int kRecentNoiseBack = 4;
constexpr int kSearchFrames = 31;            // about one second of frames per search
constexpr int kSearchEvery = 8;
constexpr int kTrackReach = 3;               // bins either side of the prediction
constexpr double kAcquireScore = 7.0;        // standard deviations of the noise mean
constexpr double kTrackScore = 4.0;
constexpr double kFrequencyGain = 0.25;      // alpha-beta filter on the measured frequency
constexpr double kDriftGain = 0.04;
// The most residual a measurement may turn the drift by, per standard deviation its peak stands above
// the noise. A measurement averages many frames, so a noise peak beside a weak tone persists through
// a dozen measurements; taken at full weight, they would turn the drift far enough to carry the
// tracker off the tone. A weak tone's measurements (about 10 deviations at -10 dB) thus turn it by
// at most 1 Hz of residual each; a strong tone's still follow a drift that turns at once.
constexpr double kDriftResidualHzPerScore = 0.1;
constexpr double kLostAfterSeconds = 4.0;
// Digital silence has no noise at all; a floor keeps the ratios finite.
constexpr double kLeastNoise = 1e-20;
constexpr double kMedianToMean = 1.0 / std::numbers::ln2;  // noise power is exponentially distributed

// Peak offset (-0.5..0.5 bins) of a parabola through three neighbouring values.
double ParabolicOffset(double left, double centre, double right) {
  const double denominator = left - 2.0 * centre + right;
  if (denominator >= 0.0) return 0.0;
  return std::clamp(0.5 * (left - right) / denominator, -0.5, 0.5);
}

}  // namespace

ToneTracker::ToneTracker(double binHz, int binCount, double frameSeconds, std::optional<double> hintHz)
    : binHz_(binHz), frameSeconds_(frameSeconds), binCount_(binCount) {
  double low = kLowestTone;
  double high = kHighestTone;
  if (hintHz) {
    low = std::max(low, *hintHz - kHintReach);
    high = std::min(high, *hintHz + kHintReach);
    if (low > high) low = high = std::clamp(*hintHz, kLowestTone, kHighestTone);
  }
  searchFirst_ = std::clamp(static_cast<int>(std::floor(low / binHz_)), kTrackReach + 1, binCount_ - kTrackReach - 2);
  searchLast_ = std::clamp(static_cast<int>(std::ceil(high / binHz_)), searchFirst_, binCount_ - kTrackReach - 2);
}

const std::vector<float>& ToneTracker::Spectrum(std::int64_t frame) const {
  return spectra_[static_cast<std::size_t>(frame - firstFrame_)];
}

void ToneTracker::AddFrame(std::span<const float> power, std::vector<ToneEstimate>& estimates) {
  spectra_.emplace_back(power.begin(), power.end());
  spectra_.back().resize(static_cast<std::size_t>(binCount_), 0.0F);
  // The noise floor: the median bin of the band where tones are looked for.
  const int first = static_cast<int>(std::floor(kLowestTone / binHz_));
  const int last = std::min(binCount_ - 1, static_cast<int>(std::ceil(kHighestTone / binHz_)));
  scratch_.assign(spectra_.back().begin() + first, spectra_.back().begin() + last + 1);
  std::nth_element(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(scratch_.size() / 2), scratch_.end());
  frameNoise_.push_back(scratch_[scratch_.size() / 2] * kMedianToMean);

  const std::int64_t newest = firstFrame_ + static_cast<std::int64_t>(spectra_.size()) - 1;
  while (nextEstimate_ + (locked_ ? kLockedLookahead : kSearchLookahead) <= newest) {
    estimates.push_back(Estimate(nextEstimate_++));
  }
  while (firstFrame_ < nextEstimate_ - std::max(kSearchFrames, kNoiseBack)) {
    spectra_.pop_front();
    frameNoise_.pop_front();
    ++firstFrame_;
  }
}

void ToneTracker::Finish(std::vector<ToneEstimate>& estimates) {
  const std::int64_t end = firstFrame_ + static_cast<std::int64_t>(spectra_.size());
  while (nextEstimate_ < end) estimates.push_back(Estimate(nextEstimate_++));
}

double ToneTracker::MedianNoise(std::int64_t from, std::int64_t to) {
  const std::int64_t end = firstFrame_ + static_cast<std::int64_t>(frameNoise_.size());
  noiseValues_.clear();
  for (std::int64_t f = std::max(firstFrame_, from); f < std::min(end, to); ++f) {
    noiseValues_.push_back(frameNoise_[static_cast<std::size_t>(f - firstFrame_)]);
  }
  if (noiseValues_.empty()) return kLeastNoise;
  const auto middle = noiseValues_.begin() + static_cast<std::ptrdiff_t>(noiseValues_.size() / 2);
  std::nth_element(noiseValues_.begin(), middle, noiseValues_.end());
  return std::max(kLeastNoise, *middle);
}

double ToneTracker::NoiseAround(std::int64_t frame) {
  return std::max(MedianNoise(frame - kNoiseBack, frame + kNoiseAhead + 1),
                  MedianNoise(frame - kRecentNoiseBack, frame + kNoiseAhead + 1));
}

ToneEstimate ToneTracker::Estimate(std::int64_t frame) {
  const std::int64_t newest = firstFrame_ + static_cast<std::int64_t>(spectra_.size()) - 1;
  if (!locked_ && frame % kSearchEvery == 0) Search(frame, newest);
  if (locked_) {
    const double predicted = frequency_ + driftPerFrame_;
    // Frames before the tone was found say nothing of it; the filter starts where the search did.
    const std::int64_t then = frame - kFilterLag;
    if (then < lockedAt_) {
      frequency_ = predicted;
    } else if (const std::optional<Measurement> measured = Measure(then, predicted)) {
      const double residual = measured->frequency - predicted;
      frequency_ = predicted + kFrequencyGain * residual;
      const double largest = kDriftResidualHzPerScore * measured->score / binHz_;
      driftPerFrame_ += kDriftGain * std::clamp(residual, -largest, largest);
      missedFrames_ = 0;
    } else {
      frequency_ = predicted;
      driftPerFrame_ *= 0.98;
      if (++missedFrames_ * frameSeconds_ > kLostAfterSeconds) locked_ = false;
    }
    frequency_ = std::clamp(frequency_, static_cast<double>(searchFirst_), static_cast<double>(searchLast_));
  }
  ToneEstimate estimate;
  estimate.locked = locked_;
  estimate.frequency = frequency_ * binHz_;
  estimate.drift = driftPerFrame_ * binHz_ / frameSeconds_;
  estimate.noise = NoiseAround(frame);
  return estimate;
}

void ToneTracker::Search(std::int64_t frame, std::int64_t newest) {
  const std::int64_t from = std::max(firstFrame_, newest - kSearchFrames + 1);
  const int frames = static_cast<int>(newest - from + 1);
  if (frames < kSearchFrames * 3 / 4) return;
  const double noise = NoiseAround(frame);
  const double spread = noise / std::sqrt(static_cast<double>(frames));
  double bestScore = kAcquireScore;
  int bestBin = -1;
  average_.assign(static_cast<std::size_t>(binCount_), 0.0);
  for (int bin = searchFirst_ - 1; bin <= searchLast_ + 1; ++bin) {
    double sum = 0.0;
    for (std::int64_t f = from; f <= newest; ++f) sum += Spectrum(f)[static_cast<std::size_t>(bin)];
    average_[static_cast<std::size_t>(bin)] = sum / frames;
  }
  for (int bin = searchFirst_; bin <= searchLast_; ++bin) {
    const double score = (average_[static_cast<std::size_t>(bin)] - noise) / spread;
    if (score <= bestScore) continue;
    // Keyed: the bin is low for at least a quarter of the frames.
    scratch_.clear();
    for (std::int64_t f = from; f <= newest; ++f) scratch_.push_back(Spectrum(f)[static_cast<std::size_t>(bin)]);
    const auto quarter = scratch_.begin() + static_cast<std::ptrdiff_t>(scratch_.size() / 4);
    const auto threeQuarters = scratch_.begin() + static_cast<std::ptrdiff_t>(scratch_.size() * 3 / 4);
    std::nth_element(scratch_.begin(), threeQuarters, scratch_.end());
    const float upper = *threeQuarters;
    std::nth_element(scratch_.begin(), quarter, threeQuarters);
    if (*quarter > 0.5F * upper) continue;
    bestScore = score;
    bestBin = bin;
  }
  if (bestBin < 0) return;
  const std::size_t b = static_cast<std::size_t>(bestBin);
  locked_ = true;
  lockedAt_ = frame;
  frequency_ = bestBin + ParabolicOffset(average_[b - 1], average_[b], average_[b + 1]);
  driftPerFrame_ = 0.0;
  missedFrames_ = 0;
}

std::optional<ToneTracker::Measurement> ToneTracker::Measure(std::int64_t frame, double predicted) {
  const std::int64_t end = firstFrame_ + static_cast<std::int64_t>(spectra_.size());
  const std::int64_t from = std::max(firstFrame_, frame - kMeasureHalfWidth);
  const std::int64_t to = std::min(end, frame + kMeasureHalfWidth + 1);
  const int frames = static_cast<int>(to - from);
  const double noise = NoiseAround(frame);
  if (frames <= 0) return std::nullopt;
  const int centre = static_cast<int>(std::lround(predicted));
  const int first = std::max(1, centre - kTrackReach - 1);
  const int last = std::min(binCount_ - 2, centre + kTrackReach + 1);
  average_.assign(static_cast<std::size_t>(binCount_), 0.0);
  for (int bin = first; bin <= last; ++bin) {
    double sum = 0.0;
    for (std::int64_t f = from; f < to; ++f) sum += Spectrum(f)[static_cast<std::size_t>(bin)];
    average_[static_cast<std::size_t>(bin)] = sum / frames;
  }
  int best = -1;
  for (int bin = first + 1; bin < last; ++bin) {
    if (best < 0 || average_[static_cast<std::size_t>(bin)] > average_[static_cast<std::size_t>(best)]) best = bin;
  }
  if (best < 0) return std::nullopt;
  const std::size_t b = static_cast<std::size_t>(best);
  const double score = (average_[b] - noise) / (noise / std::sqrt(static_cast<double>(frames)));
  if (score < kTrackScore) return std::nullopt;
  return Measurement{best + ParabolicOffset(average_[b - 1], average_[b], average_[b + 1]), score};
}

}  // namespace korvatelis
