#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "receiver/group_reader.h"
#include "receiver/signal_levels.h"
#include "receiver/speed_tracker.h"

namespace korvatelis {

// Cuts the tick stream into groups at word gaps (more than 5 units of silence, up to 6 for a sender
// that keys evenly), follows the speed from the marks and gaps, and reads each group when its word
// gap has passed (the last group of a frame, when its character is complete).
class GroupCollector {
 public:
  using GroupSink = std::function<void(ReceivedGroup)>;

  // `nextGroupEndsFrame` tells whether the next group would end a frame: that group (one digit)
  // is read as soon as its five elements are complete, without waiting for its word gap.
  GroupCollector(double tickSeconds, std::optional<double> wordsPerMinute, GroupSink sink,
                 std::function<bool()> nextGroupEndsFrame = {});

  double UnitTicks() const { return speed_.UnitTicks(); }

  void Add(const TickState& state);
  // Reads the group in progress, if any.
  void Finish();

 private:
  void Take(const TickState& state);
  // Silence longer than this ends a group.
  double WordGapTicks() const;
  std::int64_t PadTicks() const;
  void CloseGroup();
  void ReadGroup(std::size_t firstMark, std::size_t endMark);
  ReceivedGroup Read(const std::vector<std::pair<std::int64_t, std::int64_t>>& marks, bool afterBreak) const;

  SpeedTracker speed_;
  GroupSink sink_;
  std::function<bool()> nextGroupEndsFrame_;
  std::vector<float> keyDown_;
  std::int64_t firstTick_ = 0;  // tick of keyDown_.front()
  std::int64_t tick_ = 0;       // next tick
  bool on_ = false;
  std::int64_t runStart_ = 0;
  std::int64_t lastMarkEnd_ = -1;
  bool groupAfterBreak_ = true;
  std::vector<std::pair<std::int64_t, std::int64_t>> marks_;  // of the group in progress
  std::vector<TickState> held_;
  std::vector<std::pair<std::int64_t, std::int64_t>> previousMarks_;  // of the group read last
  bool previousFits_ = true;
  bool previousAfterBreak_ = false;  // a run too short yet to tell whether it is noise, and what follows it
};

}  // namespace korvatelis
