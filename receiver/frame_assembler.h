#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "receiver/beacon_line.h"
#include "receiver/received_group.h"

namespace korvatelis {

// Cuts frames out of a stream of received groups by their shape: 15 consecutive groups, none after
// a break, each fitting its frame position. Where a group does not fit, the group's other cuts are
// tried: cut in two (a missed word gap), or joined with the group after it (a word gap that is none);
// then its signal, or the joined one's, is read again as the next two to five groups of the frame
// (word gaps filled by noise), or with other text run into a frame's first or last groups. A group
// that came in as up to four pieces (elements lost in noise leave silences as long as word gaps)
// is read from their signals joined, as the next one to five groups.
// Failing all that, one measurement group a frame may stand in its place, read in its shape with
// every character uncertain, as are the groups beside it, if the frame's other groups fit theirs.
// Before a frame goes out, each of its groups in doubt is read again from its evidence joined with
// that of the groups beside it, so the word gaps at its edges are weighed between two readings.
// A frame becomes one line of its shaped readings, every character uncertain when no character of
// its status word is certain, or when any is not and the status word was read out of a run of
// groups (a lost frame's end may read as a start); every other group goes, in its free reading, onto
// lines of other text (consecutive ones share a line, which ends at a frame, at a break and at the
// end). Other text never forms a line of exactly 59 characters without blanks, so the text decoder
// cannot mistake a broken frame for a frame.
class FrameAssembler {
 public:
  using LineSink = std::function<void(BeaconLine)>;

  explicit FrameAssembler(LineSink sink);

  void Add(ReceivedGroup group);

  // Whether the groups held make all but the last group of a frame, so the next group may end it.
  bool NextGroupEndsFrame() const;

  // Emits what is still held back. The assembler can be used again afterwards.
  void Finish();

 private:
  void Settle();
  bool TryRepair(std::size_t position);
  bool FitsOrStandsIn(std::size_t position) const;
  bool TryStandIn(std::size_t position);
  static std::optional<std::vector<ReceivedGroup>> ReadAsGroupsRunTogether(const ReceivedGroup& group, int position,
                                                                          int fewest = 2);
  void EmitOtherLine();
  void MoveFirstPendingToOther();
  void EmitFrame();

  LineSink sink_;
  std::deque<ReceivedGroup> pending_;  // a frame in the making: each fits its position, or stands in
  std::vector<GroupReading> other_;    // groups of the current line of other text
  bool awaitingJoin_ = false;          // the last pending group does not fit, unless joined with the next
  // One group of the frame in the making that fits its position only because the groups around it
  // fit theirs: where it stands in pending_, and how it reads there.
  std::optional<std::size_t> standInAt_;
  GroupReading standIn_;
};

}  // namespace korvatelis
