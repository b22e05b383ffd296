#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <deque>
#include <utility>

namespace korvatelis {

// The tone's phase at one tick, in the frame of that tick's phasor, and how sure it is.
struct PhaseEstimate {
  double phase = 0.0;      // radians
  double certainty = 0.0;  // von Mises concentration: about 1 / variance in rad^2; 0 = unknown
};

// Follows the phase of the keyed tone from tick to tick, so that key-down evidence can integrate the
// tone coherently across whole characters instead of over one short window. The tracker that mixes
// the tone down wanders by hertz at low SNR; the real tone holds still or drifts smoothly, so a
// Kalman filter over the tone's phase, frequency and drift rate (the mixing frequency a known input)
// measures it from many key-down ticks, and a smoother carries later ticks back to earlier ones.
class PhaseReference {
 public:
  explicit PhaseReference(double tickSeconds);

  // The next tick. `keyDown`: whether it measures the tone; `amplitude`: the tone's magnitude in a
  // key-down tick's phasor; `noiseVariance`: mean |phasor|^2 of noise alone. A tick that is not
  // `locked` (no tone followed) ends what is known; the next locked tick starts afresh.
  void Add(std::complex<float> phasor, double mixHz, bool locked, bool keyDown, double amplitude, double noiseVariance);

  // Smooths the estimates of ticks `from` to the newest with everything added so far.
  void Refine(std::int64_t from);

  // Estimate of a tick added and not yet dropped (filtered, or smoothed once refined); nothing
  // known (certainty 0) for any other.
  PhaseEstimate At(std::int64_t tick) const;

  // Forgets the ticks before `tick`.
  void DropBefore(std::int64_t tick);

  std::int64_t End() const { return firstTick_ + static_cast<std::int64_t>(steps_.size()); }

 private:
  using State = std::array<double, 3>;       // phase (rad), frequency (Hz), drift (Hz/s)
  using Covariance = std::array<double, 9>;  // row-major 3 x 3
  struct Step {
    State predicted{};
    Covariance predictedCovariance{};
    State filtered{};
    Covariance filteredCovariance{};
    State smoothed{};
    Covariance smoothedCovariance{};
    // How the next tick's smoothed state corrects this one's; set once the next tick is added.
    Covariance smootherGain{};
    bool smoothable = false;
    double mixHz = 0.0;
    bool locked = false;
    bool first = false;  // starts afresh: nothing before it carries over
  };

  // The state of the tick after `before`, from `before` alone.
  State Predicted(const Step& before) const;
  static double MeasuredMagnitude(std::complex<double> phasor, double amplitude, double noiseVariance);
  // Whether the filter, its phase known, no longer explains the key-down ticks of late; counts the
  // tick in.
  bool HasLostTheTone(std::complex<double> phasor, bool measures, double amplitude, double noiseVariance);

  double tickSeconds_;
  Covariance transition_{};
  Covariance transitionTransposed_{};
  Covariance processNoise_{};
  std::deque<Step> steps_;
  // The latest key-down ticks of this stretch measured while its phase was known: in-phase part
  // against the predicted phase, and magnitude; and their sums.
  std::deque<std::pair<double, double>> recentKeyDown_;
  double recentInPhase_ = 0.0;
  double recentMagnitude_ = 0.0;
  std::int64_t firstTick_ = 0;
};

}  // namespace korvatelis
