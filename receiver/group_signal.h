#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace korvatelis {

// A stretch of received signal that holds one group: per-tick key-down evidence and the marks the
// hard decision found in it.
struct GroupSignal {
  struct Mark {
    int start = 0;  // first tick, index into keyDown
    int end = 0;    // one past the last tick
  };
  std::vector<float> keyDown;
  std::vector<Mark> marks;  // in time order, inside keyDown
  double unitTicks = 15.0;
  bool afterBreak = false;
  std::int64_t firstTick = 0;  // of keyDown.front(), counted from the start of reception
  double evenness = 0.0;  // how evenly the sender keys (SpeedTracker::Evenness)
  // Where the hard decision's marks on either side of the group end and start, counted like
  // `firstTick`; none where there is none or it is not known.
  std::optional<std::int64_t> markEndBefore;
  std::optional<std::int64_t> markStartAfter;
};

// The signals of two groups received one after the other as one stretch, for reading them again as
// one. Where the evidence kept for them leaves ticks between them (a long silence), those read as
// the key-up ticks around them do on average. Empty when either is empty, when `second` starts
// before `first`, or when more silence lies between them than any gap inside a frame.
GroupSignal JoinedSignal(const GroupSignal& first, const GroupSignal& second);

}  // namespace korvatelis
