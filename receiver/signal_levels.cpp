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
// The hard decision integrates the tone over a little less than a unit: a detector matched to a dit
// that still sees the one-unit gaps between elements. It integrates coherently for at most 32 ms
// and averages such measurements beyond: at low SNR the tracked tone is off by a few Hz, which
// would turn the phase too far over a longer stretch (slow Morse copies worse).
constexpr double kDecisionUnits = 0.7;
constexpr double kLongestCoherentSeconds = 0.032;
// Fractions of the key-down level of that detector. Its response grows with the square of how much
// of a mark it covers, so a quarter of the level is where it covers half: the mark's edge.
constexpr double kOnThreshold = 0.3;
constexpr double kOffThreshold = 0.2;
constexpr double kMaxEvidence = 30.0;
constexpr double kSmallestNoise = 1e-3;  // of the key-down level
constexpr double kAssumedShareOfLevel = 1.0;
// Ticks whose energy stands above the noise by half the key-down level measure the tone's phase.
constexpr double kMeasuredShareOfLevel = 0.5;
// The phase reference is smoothed again, with every tick up to the newest, every so many ticks.
constexpr int kRefineEvery = 32;
// How well the reference explains the key-down ticks within this time either side: the mean of their
// in-phase part over the tone's amplitude, which is 1 where the reference holds and falls towards 0
// where it slips. Below the least share the reference is not used; past the full share it is used
// alone.
constexpr double kTrustSeconds = 0.24;
constexpr double kLeastTrust = 0.7;
constexpr double kFullTrust = 0.95;
// A tick's evidence at the reference's phase is its own (ticks share no window), but the amplitude
// and the phase it rests on are estimates: it counts this much against a shared window's evidence.
constexpr double kTickEvidenceWeight = 3.0;
constexpr double kMostCertainty = 1e4;
// Where a window's energy alone tells key-down (its key-down level this many times the noise), the
// phase adds nothing but a tick's own noise at the marks' edges.
constexpr double kCoherentBelowSnr = 30.0;
constexpr double kCoherentFullySnr = 15.0;

// log(I0(x)) without overflow.
double LogBesselI0(double x) {
  if (x < 50.0) return std::log(std::cyl_bessel_i(0.0, x));
  return x - 0.5 * std::log(2.0 * 3.141592653589793 * x) + 1.0 / (8.0 * x);
}

}  // namespace

SignalLevels::SignalLevels(double tickSeconds, int windowTicks, double phasorNoiseShare)
    // Neighbouring ticks share most of their window; a Hann window's noise bandwidth is 1.5 bins.
    : tickSeconds_(tickSeconds),
      windowTicks_(std::max(1, windowTicks)),
      evidenceScale_(1.5 / std::max(1, windowTicks)),
      phasorNoiseShare_(phasorNoiseShare > 0.0 ? phasorNoiseShare : 1.0),
      lookahead_(static_cast<int>(std::lround(kLevelSeconds / tickSeconds))),
      levelAhead_(std::min(lookahead_, static_cast<int>(std::lround(kLevelAheadSeconds / tickSeconds)))),
      trustHalfWidth_(std::llround(kTrustSeconds / tickSeconds)),
      phaseReference_(tickSeconds) {
  energySums_.push_back(0.0);
  phasorSums_.emplace_back();
  turnedSums_.emplace_back();
  inPhaseSums_.push_back(0.0);
  amplitudeSums_.push_back(0.0);
}

void SignalLevels::SetUnitTicks(double unitTicks) { unitTicks_ = unitTicks; }

void SignalLevels::Add(const KeyingTick& tick, std::vector<TickState>& states) {
  ticks_.push_back(tick);
  energySums_.push_back(energySums_.back() + tick.energy);
  phasorSums_.push_back(phasorSums_.back() + std::complex<double>(tick.phasor));
  FollowPhase(tick);
  const std::int64_t end = firstTick_ + static_cast<std::int64_t>(ticks_.size());
  while (nextState_ + Lookahead() < end) Emit(states);
  // Drop ticks no window reaches any more, a block at a time.
  const std::int64_t keepFrom = nextState_ - 2 * lookahead_ - 1;
  if (keepFrom - firstTick_ > 4 * lookahead_) {
    const std::size_t drop = static_cast<std::size_t>(keepFrom - firstTick_);
    ticks_.erase(ticks_.begin(), ticks_.begin() + static_cast<std::ptrdiff_t>(drop));
    energySums_.erase(energySums_.begin(), energySums_.begin() + static_cast<std::ptrdiff_t>(drop));
    phasorSums_.erase(phasorSums_.begin(), phasorSums_.begin() + static_cast<std::ptrdiff_t>(drop));
    phases_.erase(phases_.begin(), phases_.begin() + static_cast<std::ptrdiff_t>(drop));
    measuredAmplitudes_.erase(measuredAmplitudes_.begin(), measuredAmplitudes_.begin() + static_cast<std::ptrdiff_t>(drop));
    turnedSums_.erase(turnedSums_.begin(), turnedSums_.begin() + static_cast<std::ptrdiff_t>(drop));
    inPhaseSums_.erase(inPhaseSums_.begin(), inPhaseSums_.begin() + static_cast<std::ptrdiff_t>(drop));
    amplitudeSums_.erase(amplitudeSums_.begin(), amplitudeSums_.begin() + static_cast<std::ptrdiff_t>(drop));
    phaseReference_.DropBefore(keepFrom);
    firstTick_ = keepFrom;
  }
}

void SignalLevels::Finish(std::vector<TickState>& states) {
  RefinePhase();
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

int SignalLevels::DecisionReach() const {
  const DecisionWindow window = Window();
  return std::max({HalfWidth(), window.coherent + window.spread, ReferencedHalfWidth()});
}

std::int64_t SignalLevels::Lookahead() const {
  // Far enough for the level's window and for the smoothing and the decision at its end.
  return Established() ? std::min<std::int64_t>(lookahead_, levelAhead_ + DecisionReach() + 1) : lookahead_;
}

int SignalLevels::ReferencedHalfWidth() const {
  // With the phase followed, the decision integrates coherently over all of its length.
  const double total = std::max(1.0, kDecisionUnits * unitTicks_);
  return std::max(0, static_cast<int>(std::lround((total - 1.0) / 2.0)));
}

void SignalLevels::FollowPhase(const KeyingTick& tick) {
  const double noise = std::max(static_cast<double>(tick.noise), kSmallestNoise * signal_);
  const bool measured = tick.locked && signal_ > 0.0 && tick.energy - noise > kMeasuredShareOfLevel * signal_;
  // A tone's phasor over one tick against its energy over a window of windowTicks_ ticks.
  const double amplitude = 2.0 * std::sqrt(std::max(0.0, signal_)) / windowTicks_;
  phaseReference_.Add(tick.phasor, tick.toneHz, tick.locked, measured, amplitude, phasorNoiseShare_ * noise);
  phases_.push_back(phaseReference_.At(phaseReference_.End() - 1));
  measuredAmplitudes_.push_back(measured ? static_cast<float>(amplitude) : 0.0F);
  AddTurnedSums(phases_.size() - 1);
  if (phaseReference_.End() - refinedEnd_ >= kRefineEvery) RefinePhase();
}

void SignalLevels::AddTurnedSums(std::size_t index) {
  const PhaseEstimate& reference = phases_[index];
  const std::complex<double> turned =
      reference.certainty > 0.0 ? std::complex<double>(ticks_[index].phasor) * std::polar(1.0, -reference.phase) : 0.0;
  const double amplitude = measuredAmplitudes_[index];
  turnedSums_.resize(index + 1);
  inPhaseSums_.resize(index + 1);
  amplitudeSums_.resize(index + 1);
  turnedSums_.push_back(turnedSums_.back() + turned);
  inPhaseSums_.push_back(inPhaseSums_.back() + (amplitude > 0.0 ? turned.real() : 0.0));
  amplitudeSums_.push_back(amplitudeSums_.back() + (reference.certainty > 0.0 ? amplitude : 0.0));
}

void SignalLevels::RefinePhase() {
  const std::int64_t end = firstTick_ + static_cast<std::int64_t>(ticks_.size());
  // Ticks already decided keep their estimate; those a coming decision reaches back to are redone.
  const std::int64_t from = std::max(firstTick_, nextState_ - DecisionReach() - 1);
  phaseReference_.Refine(from);
  for (std::int64_t t = from; t < end; ++t) {
    const auto index = static_cast<std::size_t>(t - firstTick_);
    phases_[index] = phaseReference_.At(t);
    AddTurnedSums(index);
  }
  refinedEnd_ = end;
}

double SignalLevels::PhaseTrust(std::int64_t tick) const {
  // While a signal starts, its level and so the amplitude the reference measures with are not
  // settled yet.
  if (!Established() || phases_[static_cast<std::size_t>(tick - firstTick_)].certainty <= 0.0) return 0.0;
  const std::int64_t half = trustHalfWidth_;
  const std::int64_t end = firstTick_ + static_cast<std::int64_t>(ticks_.size());
  const auto from = static_cast<std::size_t>(std::max(firstTick_, tick - half) - firstTick_);
  const auto to = static_cast<std::size_t>(std::min(end, tick + half + 1) - firstTick_);
  const double amplitude = amplitudeSums_[to] - amplitudeSums_[from];
  if (amplitude <= 0.0) return 0.0;
  const double share = (inPhaseSums_[to] - inPhaseSums_[from]) / amplitude;
  const double noise = std::max(static_cast<double>(ticks_[static_cast<std::size_t>(tick - firstTick_)].noise), kSmallestNoise * signal_);
  const double weak = std::clamp((kCoherentBelowSnr - signal_ / noise) / (kCoherentBelowSnr - kCoherentFullySnr), 0.0, 1.0);
  return weak * std::clamp((share - kLeastTrust) / (kFullTrust - kLeastTrust), 0.0, 1.0);
}

bool SignalLevels::PhaseReferenced(std::int64_t tick) const { return PhaseTrust(tick) >= 0.5; }

// The tone at the reference's phase integrated over the ticks within `halfWidth` of `tick`: its
// in-phase part, signed and squared, plus the tick's noise, so that noise alone has the mean of a
// tick's energy like Coherent().
double SignalLevels::InPhase(std::int64_t tick, int halfWidth) const {
  const std::int64_t end = firstTick_ + static_cast<std::int64_t>(ticks_.size());
  const std::int64_t from = std::max(firstTick_, tick - halfWidth);
  const std::int64_t to = std::min(end, tick + halfWidth + 1);
  if (to <= from) return 0.0;
  const double inPhase =
      (turnedSums_[static_cast<std::size_t>(to - firstTick_)] - turnedSums_[static_cast<std::size_t>(from - firstTick_)]).real();
  const double noise = ticks_[static_cast<std::size_t>(tick - firstTick_)].noise;
  return inPhase * std::abs(inPhase) / (static_cast<double>(to - from) * phasorNoiseShare_) + noise;
}

// Likelihood ratio of key down in this tick alone, with the tone's phase known as far as the
// reference is sure of it (a von Mises prior of that concentration).
double SignalLevels::CoherentEvidence(const KeyingTick& tick, std::int64_t index, double tone, double noise) const {
  const PhaseEstimate& reference = phases_[static_cast<std::size_t>(index - firstTick_)];
  const double variance = phasorNoiseShare_ * noise;
  const double amplitude = 2.0 * std::sqrt(tone) / windowTicks_;
  const double certainty = std::min(kMostCertainty, reference.certainty);
  const std::complex<double> turned = std::complex<double>(tick.phasor) * std::polar(1.0, -reference.phase);
  return -amplitude * amplitude / variance + LogBesselI0(std::abs(2.0 * amplitude * turned / variance + certainty)) -
         LogBesselI0(certainty);
}

double SignalLevels::Smoothed(std::int64_t tick, int halfWidth) const {
  const std::int64_t end = firstTick_ + static_cast<std::int64_t>(ticks_.size());
  const std::int64_t from = std::max(firstTick_, tick - halfWidth);
  const std::int64_t to = std::min(end, tick + halfWidth + 1);
  if (to <= from) return 0.0;
  const double sum = energySums_[static_cast<std::size_t>(to - firstTick_)] - energySums_[static_cast<std::size_t>(from - firstTick_)];
  return sum / static_cast<double>(to - from);
}

// The tone integrated coherently over the ticks within `halfWidth` of `tick`, scaled so that noise
// alone has the mean of a tick's energy: a detector matched to a mark of that length.
double SignalLevels::Coherent(std::int64_t tick, int halfWidth) const {
  const std::int64_t end = firstTick_ + static_cast<std::int64_t>(ticks_.size());
  const std::int64_t from = std::max(firstTick_, tick - halfWidth);
  const std::int64_t to = std::min(end, tick + halfWidth + 1);
  if (to <= from) return 0.0;
  const std::complex<double> sum =
      phasorSums_[static_cast<std::size_t>(to - firstTick_)] - phasorSums_[static_cast<std::size_t>(from - firstTick_)];
  return std::norm(sum) / (static_cast<double>(to - from) * phasorNoiseShare_);
}

SignalLevels::DecisionWindow SignalLevels::Window() const {
  const double total = std::max(1.0, kDecisionUnits * unitTicks_);
  const double coherent = std::min(total, std::max(1.0, kLongestCoherentSeconds / tickSeconds_));
  DecisionWindow window;
  window.coherent = std::max(0, static_cast<int>(std::lround((coherent - 1.0) / 2.0)));
  window.spread = std::max(0, static_cast<int>(std::lround((total - coherent) / 2.0)));
  return window;
}

double SignalLevels::Decision(std::int64_t tick, DecisionWindow window) const {
  if (PhaseReferenced(tick)) return InPhase(tick, ReferencedHalfWidth());
  if (window.spread == 0) return Coherent(tick, window.coherent);
  double sum = 0.0;
  for (int offset = -window.spread; offset <= window.spread; ++offset) sum += Coherent(tick + offset, window.coherent);
  return sum / (2 * window.spread + 1);
}

void SignalLevels::UpdateLevel(std::int64_t tick, int halfWidth, DecisionWindow window) {
  const std::int64_t end = firstTick_ + static_cast<std::int64_t>(ticks_.size());
  const std::int64_t reach = Reach();
  const std::int64_t ahead = Established() ? std::min<std::int64_t>(reach, levelAhead_) : reach;
  const std::int64_t from = std::max(firstTick_, tick - (2 * reach - ahead));
  const std::int64_t to = std::min(end, tick + ahead + 1);
  const KeyingTick& now = ticks_[static_cast<std::size_t>(tick - firstTick_)];
  const auto level = [&](auto measure) {
    scratch_.clear();
    for (std::int64_t t = from; t < to; t += 2) scratch_.push_back(measure(t));
    if (scratch_.empty()) return 0.0;
    const auto quantile = scratch_.begin() + static_cast<std::ptrdiff_t>(kLevelQuantile * static_cast<double>(scratch_.size() - 1));
    std::nth_element(scratch_.begin(), quantile, scratch_.end());
    return *quantile - now.noise;
  };
  signal_ = level([&](std::int64_t t) { return Smoothed(t, halfWidth); });
  coherentSignal_ = level([&](std::int64_t t) { return Decision(t, window); });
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
  const DecisionWindow window = Window();
  if (t >= nextLevelUpdate_) {
    UpdateLevel(t, halfWidth, window);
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
  const double level = coherentSignal_ > 0.0 ? (Decision(t, window) - noise) / coherentSignal_ : 0.0;
  if (on_ && level < kOffThreshold) on_ = false;
  if (!on_ && level > kOnThreshold) on_ = true;
  state.on = on_;
  // Rician against exponential energy: the likelihood ratio of a tone in noise. The tone is taken
  // weaker than the level around it, so key-down in the trough of a fade still reads as key-down.
  const double tone = kAssumedShareOfLevel * signal_;
  double evidence = -tone / noise + LogBesselI0(2.0 * std::sqrt(tone * std::max(0.0F, tick.energy)) / noise);
  const double trust = PhaseTrust(t);
  if (trust > 0.0) evidence = trust * kTickEvidenceWeight * CoherentEvidence(tick, t, tone, noise) + (1.0 - trust) * evidence;
  state.keyDown = static_cast<float>(evidenceScale_ * std::clamp(evidence, -kMaxEvidence, kMaxEvidence));
  states.push_back(state);
}

}  // namespace korvatelis
