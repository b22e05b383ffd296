/*
 * Buffers incoming samples, cuts them into back-to-back frames of window_ samples, and turns each
 * frame into a Hann-windowed power spectrum for the tone tracker. Each estimate the tracker hands
 * back becomes eight ticks. Each tick measures the windowed energy at the tracked frequency,
 * adjusted for drift, over a window centred on that tick. Each locked tick also mixes its own hop_
 * samples down, with a phase carried from tick to tick in phase_. Process takes consecutive blocks
 * and Finish flushes the rest, and the buffer is trimmed only behind what pending ticks still
 * read.
 */
#include "receiver/keying_detector.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "receiver/fftw_planner.h"

namespace korvatelis {

namespace {

constexpr double kTickSeconds = 0.004;
constexpr int kTicksPerFrame = 8;

// Smallest power of two not below value; 1 for any value up to 1.
int NextPowerOfTwo(int value) {
  int power = 1;
  while (power < value) power *= 2;
  return power;
}

}  // namespace

// Example at 8000 Hz: hop_ = 32, window_ = 256, fftSize_ = 512, so the window is zero-padded to
// twice its length. At 12000 Hz: hop_ = 48, window_ = 384, fftSize_ = 1024.
KeyingDetector::KeyingDetector(double sampleRate, std::optional<double> toneHintHz)
    : sampleRate_(sampleRate),
      hop_(std::max(1, static_cast<int>(std::lround(sampleRate * kTickSeconds)))),
      window_(hop_ * kTicksPerFrame),
      fftSize_(2 * NextPowerOfTwo(window_)) {
  hann_.resize(static_cast<std::size_t>(window_));
  for (int n = 0; n < window_; ++n) {
    // The half-sample offset makes the window symmetric with no zero end points.
    hann_[static_cast<std::size_t>(n)] =
        static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (n + 0.5) / window_));
  }
  {
    // FFTW's planner and allocation calls are not thread-safe, so they share one mutex with every
    // other planner user; fftwf_execute needs no lock.
    const std::lock_guard lock(FftwPlannerMutex());
    fftInput_ = fftwf_alloc_real(static_cast<std::size_t>(fftSize_));
    fftOutput_ = fftwf_alloc_complex(static_cast<std::size_t>(fftSize_ / 2 + 1));
    plan_ = fftwf_plan_dft_r2c_1d(fftSize_, fftInput_, static_cast<fftwf_complex*>(fftOutput_), FFTW_ESTIMATE);
  }
  // Only the first window_ entries are rewritten per frame, so the rest stays zero as padding.
  std::fill(fftInput_, fftInput_ + fftSize_, 0.0F);
  const int bins = fftSize_ / 2 + 1;
  // Bin spacing, bin count and frame duration; at 8000 Hz that is 15.625 Hz, 257 bins and 0.032 s.
  tracker_.emplace(sampleRate_ / fftSize_, bins, window_ / sampleRate_, toneHintHz);
  power_.resize(static_cast<std::size_t>(bins));
}

KeyingDetector::~KeyingDetector() {
  const std::lock_guard lock(FftwPlannerMutex());
  fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
  fftwf_free(fftInput_);
  fftwf_free(fftOutput_);
}

// For white noise of variance s, a tick's energy averages s times the sum of squared window
// values, and its phasor's |sum over hop_ samples|^2 averages s times hop_. With Hann the sum of
// squares is about 3/8 of window_ = 3 hop_, giving about 1/3.
double KeyingDetector::PhasorNoiseShare() const {
  double windowEnergy = 0.0;
  for (const float w : hann_) windowEnergy += static_cast<double>(w) * w;
  return hop_ / windowEnergy;
}

// Indices before the buffer or past its end read as silence, which pads the stream start and the
// final partial frame.
float KeyingDetector::Sample(std::int64_t index) const {
  const std::int64_t offset = index - firstSample_;
  if (offset < 0 || offset >= static_cast<std::int64_t>(samples_.size())) return 0.0F;
  return samples_[static_cast<std::size_t>(offset)];
}

void KeyingDetector::Process(std::span<const float> samples, std::vector<KeyingTick>& ticks) {
  samples_.insert(samples_.end(), samples.begin(), samples.end());
  const std::int64_t end = firstSample_ + static_cast<std::int64_t>(samples_.size());
  // Frame f is analysed only once its last sample, (f+1)*window_ - 1, has arrived.
  while ((nextFrame_ + 1) * window_ <= end) {
    AnalyseFrame(nextFrame_++);
    estimates_.clear();
    tracker_->AddFrame(power_, estimates_);
    // Estimates are assigned to tick frames in the order they arrive, not to the frame just
    // analysed.
    EmitTicks(estimates_, ticks);
  }
  // Keep what the next ticks still reach back to (half a window before their frame).
  const std::int64_t keepFrom = std::min(nextTickFrame_ * window_ - window_, nextFrame_ * window_);
  // Erases only when more than half the buffer can go, so the erase cost is spread over many
  // blocks.
  if (keepFrom - firstSample_ > static_cast<std::int64_t>(samples_.size() / 2) && keepFrom > firstSample_) {
    samples_.erase(samples_.begin(), samples_.begin() + (keepFrom - firstSample_));
    firstSample_ = keepFrom;
  }
}

void KeyingDetector::Finish(std::vector<KeyingTick>& ticks) {
  const std::int64_t end = firstSample_ + static_cast<std::int64_t>(samples_.size());
  if (nextFrame_ * window_ < end) {
    AnalyseFrame(nextFrame_++);  // the last partial frame, padded with silence
    estimates_.clear();
    tracker_->AddFrame(power_, estimates_);
    EmitTicks(estimates_, ticks);
  }
  estimates_.clear();
  // Whatever estimates the tracker still holds come out here, and their ticks too.
  tracker_->Finish(estimates_);
  EmitTicks(estimates_, ticks);
}

void KeyingDetector::AnalyseFrame(std::int64_t frame) {
  const std::int64_t start = frame * window_;
  for (int n = 0; n < window_; ++n) fftInput_[n] = Sample(start + n) * hann_[static_cast<std::size_t>(n)];
  fftwf_execute(static_cast<fftwf_plan>(plan_));
  const auto* bins = static_cast<const fftwf_complex*>(fftOutput_);
  // Squared magnitude per bin, unnormalised.
  for (std::size_t k = 0; k < power_.size(); ++k) power_[k] = bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1];
}

void KeyingDetector::EmitTicks(const std::vector<ToneEstimate>& estimates, std::vector<KeyingTick>& ticks) {
  for (const ToneEstimate& estimate : estimates) {
    const std::int64_t frame = nextTickFrame_++;
    for (int t = 0; t < kTicksPerFrame; ++t) {
      KeyingTick tick;
      tick.locked = estimate.locked;
      tick.noise = static_cast<float>(estimate.noise);
      if (estimate.locked) {
        const std::int64_t tickIndex = frame * kTicksPerFrame + t;
        // The tick spans [tickIndex*hop_, +hop_); the window is centred on its middle. Example
        // hop_ 32, window_ 256, tickIndex 8: start = 256 + 16 - 128 = 144.
        const std::int64_t start = tickIndex * hop_ + hop_ / 2 - window_ / 2;
        // The frame's estimate holds for its middle; the drift carries it to this tick.
        const double offsetSeconds = (t - (kTicksPerFrame - 1) / 2.0) * hop_ / sampleRate_;
        // Example at 8000 Hz, hop_ 32: t = 0 sits 3.5 ticks (14 ms) before the frame's middle.
        const double frequency = estimate.frequency + estimate.drift * offsetSeconds;
        tick.toneHz = static_cast<float>(frequency);
        const double angle = -2.0 * std::numbers::pi * frequency / sampleRate_;
        const double stepRe = std::cos(angle);
        const double stepIm = std::sin(angle);
        double phaseRe = 1.0;
        double phaseIm = 0.0;
        double sumRe = 0.0;
        double sumIm = 0.0;
        // A single-frequency DFT by rotating phasor. The phase starts at zero at the window's
        // start, but only the magnitude is kept, so that start does not matter.
        for (int n = 0; n < window_; ++n) {
          const double x = Sample(start + n) * hann_[static_cast<std::size_t>(n)];
          sumRe += x * phaseRe;
          sumIm += x * phaseIm;
          const double nextRe = phaseRe * stepRe - phaseIm * stepIm;
          phaseIm = phaseRe * stepIm + phaseIm * stepRe;
          phaseRe = nextRe;
        }
        tick.energy = static_cast<float>(sumRe * sumRe + sumIm * sumIm);
        tick.phasor = MixDown(tickIndex * hop_, frequency);
      }
      ticks.push_back(tick);
    }
  }
}

// phase_ is advanced here and only here, so calls must come in tick order. Unlocked ticks skip
// this call and leave phase_ where it was.
std::complex<float> KeyingDetector::MixDown(std::int64_t first, double frequency) {
  const double step = frequency / sampleRate_;
  const double angle = -2.0 * std::numbers::pi * step;
  const std::complex<double> rotation(std::cos(angle), std::sin(angle));
  std::complex<double> turn = std::polar(1.0, -2.0 * std::numbers::pi * phase_);
  std::complex<double> sum;
  for (int n = 0; n < hop_; ++n) {
    sum += static_cast<double>(Sample(first + n)) * turn;
    turn *= rotation;
  }
  // Example: 700 Hz at 8000 Hz with hop_ 32 advances 2.8 cycles; fmod keeps 0.8.
  phase_ = std::fmod(phase_ + step * hop_, 1.0);
  return std::complex<float>(sum);
}

}  // namespace korvatelis
