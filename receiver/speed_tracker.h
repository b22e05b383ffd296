#pragma once

#include <deque>
#include <optional>

namespace korvatelis {

// Estimates the Morse unit (the length of a dit) from the lengths of recent marks and gaps, so the
// speed is followed as it changes. Marks are 1 or 3 units, gaps 1, 3 or 7 units; hand keying stretches
// each by up to a fifth. The unit stays between the lengths of 40 and 8 words per minute.
class SpeedTracker {
 public:
  // `tickSeconds`: the time step of the lengths; `wordsPerMinute`: a starting hint (32 without one).
  SpeedTracker(double tickSeconds, std::optional<double> wordsPerMinute);

  void AddMark(double ticks);
  void AddGap(double ticks);

  double UnitTicks() const { return unit_; }
  // Whether enough marks and gaps have been seen for the unit to be trusted.
  bool Settled() const;

 private:
  struct Run {
    double ticks;
    bool mark;
  };
  void Update();

  double shortest_;
  double longest_;
  double unit_;
  std::deque<Run> runs_;
};

}  // namespace korvatelis
