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
// that keys evenly), follows the speed from the marks and gaps, and reads each group when the next
// mark starts after its word gap or the silence has lasted longer than a word gap (the last group of
// a frame, when its character is complete), so that its reading knows the word gaps around it.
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
  // Whether the silence from the last mark to `t` ends the group in progress.
  bool GroupEnded(std::int64_t t) const;
  std::int64_t PadTicks() const;
  // Reads the marks so far; `markStartAfter`: where the mark after them starts, when it has.
  void CloseGroup(std::optional<std::int64_t> markStartAfter = std::nullopt);
  void ReadGroup(std::size_t firstMark, std::size_t endMark, std::optional<std::int64_t> markStartAfter);
  using Marks = std::vector<std::pair<std::int64_t, std::int64_t>>;
  ReceivedGroup Read(const Marks& marks, bool afterBreak, std::optional<std::int64_t> markEndBefore,
                     std::optional<std::int64_t> markStartAfter) const;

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
  std::vector<TickState> held_;  // a run too short yet to tell whether it is noise, and what follows it
  std::vector<std::pair<std::int64_t, std::int64_t>> previousMarks_;  // of the group read last
  std::optional<std::int64_t> markEndBeforePrevious_;  // of the mark before previousMarks_
  std::optional<std::int64_t> lastGroupEnd_;           // of the last mark of the group read last
  bool previousFits_ = true;
  bool previousAfterBreak_ = false;  // the group read last came after a break
};

}  // namespace korvatelis
