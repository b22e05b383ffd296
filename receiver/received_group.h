#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "receiver/frame_shape.h"
#include "receiver/group_signal.h"

namespace korvatelis {

// A reading of one group of Morse characters and, per character, whether it rests on weak evidence.
struct GroupReading {
  std::string text;
  std::vector<bool> uncertain;  // one entry per character of text
};

// One group as received between two word gaps: its best reading over the whole Morse alphabet and,
// for each frame group shape, the best reading in that shape when the received signal fits it.
struct ReceivedGroup {
  GroupReading free;
  std::array<std::optional<GroupReading>, kGroupShapeCount> shaped;
  // The silence before the group was longer than any gap inside a frame (a dropout or a pause).
  bool afterBreak = false;
  // Other cuts of the signal, for when a word gap was missed or one appeared inside a group: the
  // group read as two groups, cut at its longest gap (none or two), and the group before it and this
  // one read as one group (none or one).
  std::vector<ReceivedGroup> split;
  std::vector<ReceivedGroup> joinedWithPrevious;
  // What the group was read from; empty for a group made from text.
  GroupSignal signal;

  const std::optional<GroupReading>& InShape(GroupShape shape) const { return shaped[static_cast<int>(shape)]; }
  bool FitsSomeShape() const;
};

// A group read from clean text: its free reading is `text`, all certain, and it fits exactly the
// shapes that `text` has.
ReceivedGroup ReceivedGroupFromText(std::string text, bool afterBreak = false);

}  // namespace korvatelis
