#include "receiver/signal_levels.h"

#include <algorithm>
#include <cmath>

namespace korvatelis {

namespace {

constexpr double kLevelSeconds = 1.5;     // the most ticks either side that set the key-down level
constexpr double kLevelUnits = 12.0;
// Once a level has held for a while, the window moves into the past and looks only this far ahead,
// so live lines come out soon after their audio.
constexpr double kLevelAheadSeconds = 0.25;
constexpr int kLevelEvery = 10;           // ticks between level updates
constexpr double kLevelQuantile = 0.8;    // about 45 % of the time the key is down
constexpr double kLeastSignal = 1.0;      // key-down level over noise below which nothing is keyed
constexpr double kOnThreshold = 0.42;     // fractions of the key-down level
constexpr double kOffThreshold = 0.28;
constexpr double kMaxEvidence = 30.0;
constexpr double kSmallestNoise = 1e-3;  // of the key-down level
constexpr double kAssumedShareOfLevel = 1.0;

// log(I0(x)) without overflow.
double LogBesselI0(double x) {
  if (x < 50.0) return std::log(std::cyl_bessel_i(0.0, x));
  return x - 0.5 * std::log(2.0 * 3.141592653589793 * x) + 1.0 / (8.0 * x);
}

}  // namespace

SignalLevels::SignalLevels(double tickSeconds, int windowTicks)
    // Neighbouring ticks share most of their window; a Hann window's noise bandwidth is 1.5 bins.
    : evidenceScale_(1.5 / std::max(1, windowTicks)),
      lookahead_(static_cast<int>(std::lround(kLevelSeconds / tickSeconds))),
      levelAhead_(std::min(lookahead_, static_cast<int>(std::lround(kLevelAheadSeconds / tickSeconds)))) {
  energySums_.push_back(0.0);
}

void SignalLevels::SetUnitTicks(double unitTicks) { unitTicks_ = unitTicks; }

void SignalLevels::Add(const KeyingTick& tick, std::vector<TickState>& states) {
  ticks_.push_back(tick);
  energySums_.push_back(energySums_.back() + tick.energy);
  const std::int64_t end = firstTick_ + static_cast<std::int64_t>(ticks_.size());
  while (nextState_ + Lookahead() < end) Emit(states);
  // Drop ticks no window reaches any more, a block at a time.
  const std::int64_t keepFrom = nextState_ - 2 * lookahead_ - 1;
  if (keepFrom - firstTick_ > 4 * lookahead_) {
    const std::size_t drop = static_cast<std::size_t>(keepFrom - firstTick_);
    ticks_.erase(ticks_.begin(), ticks_.begin() + static_cast<std::ptrdiff_t>(drop));
    energySums_.erase(energySums_.begin(), energySums_.begin() + static_cast<std::ptrdiff_t>(drop));
    firstTick_ = keepFrom;
  }
}

void SignalLevels::Finish(std::vector<TickState>& states) {
  const std::int64_t end = firstTick_ + static_cast<std::int64_t>(ticks_.size());
  while (nextState_ < end) Emit(states);
}

int SignalLevels::HalfWidth() const {
  // Smooth over most of a dit beyond what the detector window already covers.
  return std::max(0, static_cast<int>(std::lround((0.9 * unitTicks_ - 4.0) / 2.0)));
}

// Three seconds of a level clear of the noise: past the first group after a pause, whose first
// characters are read while the speed is still being found.
bool SignalLevels::Established() const { return steadyTicks_ >= 2 * lookahead_; }

std::int64_t SignalLevels::Reach() const {
  // A dozen units either side hold enough key-down to measure, and are short enough to follow fading.
  return std::min<std::int64_t>(lookahead_, std::llround(kLevelUnits * unitTicks_));
}

std::int64_t SignalLevels::Lookahead() const {
  return Established() ? std::min<std::int64_t>(lookahead_, levelAhead_ + HalfWidth() + 1) : lookahead_;
}

double SignalLevels::Smoothed(std::int64_t tick, int halfWidth) const {
  const std::int64_t end = firstTick_ + static_cast<std::int64_t>(ticks_.size());
  const std::int64_t from = std::max(firstTick_, tick - halfWidth);
  const std::int64_t to = std::min(end, tick + halfWidth + 1);
  if (to <= from) return 0.0;
  const double sum = energySums_[static_cast<std::size_t>(to - firstTick_)] - energySums_[static_cast<std::size_t>(from - firstTick_)];
  return sum / static_cast<double>(to - from);
}

void SignalLevels::UpdateLevel(std::int64_t tick, int halfWidth) {
  const std::int64_t end = firstTick_ + static_cast<std::int64_t>(ticks_.size());
  const std::int64_t reach = Reach();
  const std::int64_t ahead = Established() ? std::min<std::int64_t>(reach, levelAhead_) : reach;
  const std::int64_t from = std::max(firstTick_, tick - (2 * reach - ahead));
  const std::int64_t to = std::min(end, tick + ahead + 1);
  scratch_.clear();
  for (std::int64_t t = from; t < to; t += 2) scratch_.push_back(Smoothed(t, halfWidth));
  if (scratch_.empty()) {
    signal_ = 0.0;
    return;
  }
  const auto quantile = scratch_.begin() + static_cast<std::ptrdiff_t>(kLevelQuantile * static_cast<double>(scratch_.size() - 1));
  std::nth_element(scratch_.begin(), quantile, scratch_.end());
  const KeyingTick& now = ticks_[static_cast<std::size_t>(tick - firstTick_)];
  signal_ = *quantile - now.noise;
  if (now.locked && signal_ >= kLeastSignal * now.noise && signal_ > 0.0) {
    steadyTicks_ += kLevelEvery;
  } else {
    steadyTicks_ = 0;
  }
}

void SignalLevels::Emit(std::vector<TickState>& states) {
  const std::int64_t t = nextState_++;
  const KeyingTick& tick = ticks_[static_cast<std::size_t>(t - firstTick_)];
  const int halfWidth = HalfWidth();
  if (t >= nextLevelUpdate_) {
    UpdateLevel(t, halfWidth);
    nextLevelUpdate_ = t + kLevelEvery;
  }
  TickState state;
  // A recording without noise still has rounding noise; keep the ratio finite.
  const double noise = std::max(static_cast<double>(tick.noise), kSmallestNoise * signal_);
  if (!tick.locked || noise <= 0.0 || signal_ < kLeastSignal * noise) {
    on_ = false;
    signalToNoise_ = 0.0;
    states.push_back(state);
    return;
  }
  signalToNoise_ = signal_ / noise;
  const double level = (Smoothed(t, halfWidth) - noise) / signal_;
  if (on_ && level < kOffThreshold) on_ = false;
  if (!on_ && level > kOnThreshold) on_ = true;
  state.on = on_;
  // Rician against exponential energy: the likelihood ratio of a tone in noise. The tone is taken
  // weaker than the level around it, so key-down in the trough of a fade still reads as key-down.
  const double tone = kAssumedShareOfLevel * signal_;
  const double evidence = -tone / noise + LogBesselI0(2.0 * std::sqrt(tone * std::max(0.0F, tick.energy)) / noise);
  state.keyDown = static_cast<float>(evidenceScale_ * std::clamp(evidence, -kMaxEvidence, kMaxEvidence));
  states.push_back(state);
}

}  // namespace korvatelis
