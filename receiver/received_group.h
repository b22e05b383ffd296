#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "receiver/frame_shape.h"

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

  const std::optional<GroupReading>& InShape(GroupShape shape) const { return shaped[static_cast<int>(shape)]; }
};

// A group read from clean text: its free reading is `text`, all certain, and it fits exactly the
// shapes that `text` has.
ReceivedGroup ReceivedGroupFromText(std::string text, bool afterBreak = false);

}  // namespace korvatelis
