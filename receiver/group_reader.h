#pragma once

#include <optional>
#include <vector>

#include "receiver/frame_shape.h"
#include "receiver/group_signal.h"
#include "receiver/received_group.h"

namespace korvatelis {

// Reads a group by matching Morse character templates against the evidence: every way of cutting the
// marks into characters (a mark may also be noise and belong to none) is scored, each character by how
// well its dits and dahs, stretched to the marks it spans, fit the evidence, each cut by how much its
// gap looks like a letter gap. The free reading is the best cut over the whole Morse alphabet; a
// shaped reading is the best cut into exactly the shape's number of characters, each from what its
// position in the shape allows, and exists only when it explains the signal nearly as well as the
// free reading. A group whose best reading is too weak to tell from noise reads as nothing. A character is uncertain
// when another character explains its marks nearly as well, when its elements hold too little
// evidence to tell them from noise, when the shape overruled a character outside its alphabet that
// explains them better, or when the shape cut the marks differently from the free reading.
// The group keeps its signal, so it can be read again as several groups.
ReceivedGroup ReadGroup(GroupSignal signal);

// One way to read a group's signal again: consecutive groups of `shapes` with word gaps between them
// (word gaps the hard decision missed), with other text before or after them.
struct GroupsReading {
  std::vector<GroupShape> shapes;
  OtherText other = OtherText::None;
};

// Reads a group's signal as the first of `readings` that explains it nearly as well as any characters
// do: one group per shape, each fitting only its shape, the other text in its place as a group that
// fits none. Nothing when the signal is not kept, or when every one of them explains it much worse.
std::optional<std::vector<ReceivedGroup>> ReadGroupsAsFirstOf(const ReceivedGroup& group,
                                                              const std::vector<GroupsReading>& readings);

// Reads a group's signal in `shape` even where other characters explain it much better, as a group
// standing where the frame around it says such a group must stand is read: every character is
// uncertain. Nothing when the signal is not kept, has no room for the shape's characters, or that
// reading loses to the best one over any characters by more than `mostLoss` times the usual tolerance.
std::optional<GroupReading> ReadGroupInShapeAnyway(const ReceivedGroup& group, GroupShape shape, double mostLoss);

}  // namespace korvatelis
