#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "receiver/keying_detector.h"
#include "receiver/phase_reference.h"

namespace korvatelis {

// What one tick says about the key.
struct TickState {
  float keyDown = 0.0F;  // log-likelihood ratio of key down against key up, for this tick alone
  bool on = false;       // hard decision: the tone, integrated over most of a dit, above the adaptive threshold
};

// Follows the key-down level through fading (from the ticks about a second either side while a
// signal starts, from the ticks before and a quarter second after once it has held for three
// seconds) and turns ticks into key-down evidence and a hard on/off decision with hysteresis; the
// decision sums the ticks' phasors over most of a dit, a detector matched to the current speed. Once
// the level has settled, the tone's phase is followed from tick to tick (PhaseReference); where it
// explains the key-down ticks around, the decision and the evidence take the tone at that phase,
// which keeps them coherent however far the tracker's mixing frequency wanders. Where no tone is
// locked, or the level is too close to the noise to be a signal, ticks are off with no evidence
// either way.
class SignalLevels {
 public:
  // `tickSeconds`: time between ticks; `windowTicks`: ticks per detector window; `phasorNoiseShare`:
  // a tick's mean |phasor|^2 over its mean energy, in noise.
  SignalLevels(double tickSeconds, int windowTicks, double phasorNoiseShare);

  // Length of a Morse unit in ticks, which sets how long the hard decision integrates.
  void SetUnitTicks(double unitTicks);

  void Add(const KeyingTick& tick, std::vector<TickState>& states);

  // Key-down energy over noise energy in the detector's bandwidth at the last tick handed out; 0
  // while no keyed tone stands out of the noise.
  double SignalToNoise() const { return signalToNoise_; }
  void Finish(std::vector<TickState>& states);

 private:
  int HalfWidth() const;
  std::int64_t Reach() const;
  bool Established() const;
  std::int64_t Lookahead() const;
  void Emit(std::vector<TickState>& states);
  double Smoothed(std::int64_t tick, int halfWidth) const;
  double Coherent(std::int64_t tick, int halfWidth) const;
  // Where the hard decision integrates: coherently over 2 * coherent + 1 ticks, and that averaged
  // over 2 * spread + 1 ticks.
  struct DecisionWindow {
    int coherent = 0;
    int spread = 0;
  };
  DecisionWindow Window() const;
  double Decision(std::int64_t tick, DecisionWindow window) const;
  int DecisionReach() const;
  int ReferencedHalfWidth() const;
  void FollowPhase(const KeyingTick& tick);
  void AddTurnedSums(std::size_t index);
  void RefinePhase();
  // How well the phase reference explains the key-down ticks around `tick`: 0 where it does not (the
  // tone turned faster than it follows, or the level is still settling), 1 where it does.
  double PhaseTrust(std::int64_t tick) const;
  bool PhaseReferenced(std::int64_t tick) const;
  double InPhase(std::int64_t tick, int halfWidth) const;
  double CoherentEvidence(const KeyingTick& tick, std::int64_t index, double tone, double noise) const;
  void UpdateLevel(std::int64_t tick, int halfWidth, DecisionWindow window);

  double tickSeconds_;
  int windowTicks_;
  double evidenceScale_;
  double phasorNoiseShare_;
  int lookahead_;   // ticks a state waits for while the level is not established
  int levelAhead_;  // ticks ahead the level window reaches once it is
  std::int64_t trustHalfWidth_;  // ticks either side that tell how well the phase reference holds
  std::int64_t steadyTicks_ = 0;  // how long the level has stood clear of the noise
  double unitTicks_ = 15.0;
  std::vector<KeyingTick> ticks_;
  std::vector<double> energySums_;  // energySums_[i] = sum of energies of ticks_[0..i)
  std::vector<std::complex<double>> phasorSums_;  // likewise of phasors
  PhaseReference phaseReference_;
  std::int64_t refinedEnd_ = 0;  // ticks before this were last smoothed with all ticks up to it
  std::vector<PhaseEstimate> phases_;            // of the ticks in ticks_
  std::vector<float> measuredAmplitudes_;         // of key-down ticks the reference measured; 0 elsewhere
  std::vector<std::complex<double>> turnedSums_;  // sums of phasors turned back by their phase
  std::vector<double> inPhaseSums_;               // of measured ticks' in-phase parts
  std::vector<double> amplitudeSums_;             // of their amplitudes
  std::int64_t firstTick_ = 0;      // index of ticks_.front()
  std::int64_t nextState_ = 0;
  std::int64_t nextLevelUpdate_ = 0;
  double signal_ = 0.0;  // key-down energy above the noise
  double coherentSignal_ = 0.0;  // the same, integrated coherently over a unit
  bool on_ = false;
  double signalToNoise_ = 0.0;
  std::vector<double> scratch_;
};

}  // namespace korvatelis
