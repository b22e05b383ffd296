#pragma once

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
};

}  // namespace korvatelis
