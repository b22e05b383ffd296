#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "receiver/keying_detector.h"

namespace korvatelis {

// What one tick says about the key.
struct TickState {
  float keyDown = 0.0F;  // log-likelihood ratio of key down against key up, for this tick alone
  bool on = false;       // hard decision: the tone, integrated over most of a dit, above the adaptive threshold
};

// Follows the key-down level through fading (from the ticks about a second either side while a
// signal starts, from the ticks before and a quarter second after once it has held for three
// seconds) and turns ticks into key-down evidence and a hard on/off decision with hysteresis; the
// decision sums the ticks' phasors over most of a dit, a detector matched to the current speed. Where
// no tone is locked, or the level is too close to the noise to be a signal, ticks are off with no
// evidence either way.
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
  void UpdateLevel(std::int64_t tick, int halfWidth, DecisionWindow window);

  double tickSeconds_;
  double evidenceScale_;
  double phasorNoiseShare_;
  int lookahead_;   // ticks a state waits for while the level is not established
  int levelAhead_;  // ticks ahead the level window reaches once it is
  std::int64_t steadyTicks_ = 0;  // how long the level has stood clear of the noise
  double unitTicks_ = 15.0;
  std::vector<KeyingTick> ticks_;
  std::vector<double> energySums_;  // energySums_[i] = sum of energies of ticks_[0..i)
  std::vector<std::complex<double>> phasorSums_;  // likewise of phasors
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
