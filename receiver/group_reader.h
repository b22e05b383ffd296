#pragma once

#include <vector>

#include "receiver/received_group.h"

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

// Reads a group by matching Morse character templates against the evidence: every way of cutting the
// marks into characters (a mark may also be noise and belong to none) is scored, each character by how
// well its dits and dahs, stretched to the marks it spans, fit the evidence, each cut by how much its
// gap looks like a letter gap. The free reading is the best cut over the whole Morse alphabet; a
// shaped reading is the best cut into exactly the shape's number of characters, each from what its
// position in the shape allows, and exists only when it explains the signal nearly as well as the
// free reading. A group whose best reading is too weak to tell from noise reads as nothing. A character is uncertain
// when another character explains its marks nearly as well, when the shape overruled a character
// outside its alphabet that explains them better, or when the shape cut the marks differently from
// the free reading.
ReceivedGroup ReadGroup(const GroupSignal& signal);

}  // namespace korvatelis
