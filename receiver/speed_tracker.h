#pragma once

#include <deque>
#include <optional>

namespace korvatelis {

// Estimates the Morse unit (the length of a dit) from the lengths of recent marks and gaps, so the
// speed is followed as it changes. Marks are 1 or 3 units, gaps 1, 3 or 7 units; hand keying stretches
// each by up to a fifth. The unit stays between the lengths of 40 and 8 words per minute. A slow weak
// signal taken at three times its speed is caught by how its runs look at the slower unit.
class SpeedTracker {
 public:
  // Runs shorter than this share of a unit are noise: no element or gap is that short.
  static constexpr double kLeastRunUnits = 0.4;

  // `tickSeconds`: the time step of the lengths; `wordsPerMinute`: a starting hint (32 without one).
  SpeedTracker(double tickSeconds, std::optional<double> wordsPerMinute);

  void AddMark(double ticks);
  void AddGap(double ticks);

  double UnitTicks() const { return unit_; }
  // How much more evenly than a hand the sender keys: 0 for hand keying within a fifth (or until
  // enough has been seen), 1 for a keyer. Told from how far its newest three-unit runs (dahs and
  // letter gaps, as the hard decision sees them) stray from three units, which noise raises too.
  double Evenness() const { return evenness_; }
  // Whether enough marks and gaps have been seen for the unit to be trusted.
  bool Settled() const;

 private:
  struct Run {
    double ticks;
    bool mark;
  };
  void Update();
  // Cost of fitting `runs` with `unit`, in all and per run.
  static double Cost(const std::deque<Run>& runs, double unit);
  static double MeanCost(const std::deque<Run>& runs, double unit);
  // The mean unit of the runs that fit `unit`, or `unit` when none does.
  static double Refined(const std::deque<Run>& runs, double unit);
  // `runs` as a detector with that unit sees them: runs shorter than a few tenths of it absorbed.
  static std::deque<Run> Merged(const std::deque<Run>& runs, double unit);
  void CheckSlowerAlias();
  void AddStray(double ticks);

  double shortest_;
  double longest_;
  double unit_;
  std::deque<Run> runs_;
  std::deque<double> threeUnitStrays_;  // |log(length / 3 units)| of the newest three-unit runs
  double evenness_ = 0.0;
};

}  // namespace korvatelis
