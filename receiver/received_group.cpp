/*
 * Builds groups from known text and reports whether any shaped reading exists.
 */
#include "receiver/received_group.h"

#include <utility>

namespace korvatelis {

bool ReceivedGroup::FitsSomeShape() const {
  for (const std::optional<GroupReading>& reading : shaped) {
    if (reading) return true;
  }
  return false;
}

ReceivedGroup ReceivedGroupFromText(std::string text, bool afterBreak) {
  ReceivedGroup group;
  // Sized from text before it is moved; every character marked certain.
  group.free.uncertain.assign(text.size(), false);
  group.free.text = std::move(text);
  group.afterBreak = afterBreak;
  // Each fitting shape gets a copy of the free reading, and the other slots stay empty.
  for (int shape = 0; shape < kGroupShapeCount; ++shape) {
    if (TextFitsGroupShape(group.free.text, static_cast<GroupShape>(shape))) group.shaped[shape] = group.free;
  }
  return group;
}

}  // namespace korvatelis
