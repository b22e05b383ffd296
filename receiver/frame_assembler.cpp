#include "receiver/frame_assembler.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "receiver/group_reader.h"

namespace korvatelis {

namespace {

constexpr std::size_t kFrameCharacters = 59;
// At -10 dB a noise blip fills many word gaps: a run of four or five groups is common. A longer run
// reads no better and costs a pass more.
constexpr int kMostGroupsRunTogether = 5;
// At -10 dB and 35 WPM an element lost in noise between two characters leaves a gap of word gap
// length; a group may come in as three or four pieces.
constexpr std::size_t kMostPiecesJoined = 4;
// A group standing in explains its signal at worst this many times the usual tolerance worse than
// any characters do: noise, or a group cut or joined wrongly, explains far worse.
constexpr double kStandInMostLoss = 4.0;

bool FitsPosition(const ReceivedGroup& group, int position) {
  return group.InShape(FrameGroupShape(position)).has_value();
}

// Joins readings with single blanks into `line`.
void AppendReadings(std::vector<GroupReading>::const_iterator first, std::vector<GroupReading>::const_iterator last,
                    BeaconLine& line) {
  for (auto reading = first; reading != last; ++reading) {
    if (!line.text.empty()) line.text.push_back(' ');
    for (std::size_t i = 0; i < reading->text.size(); ++i) {
      if (i < reading->uncertain.size() && reading->uncertain[i]) line.uncertain.push_back(line.text.size());
      line.text.push_back(reading->text[i]);
    }
  }
}

std::size_t CharacterCount(const std::vector<GroupReading>& readings) {
  std::size_t count = 0;
  for (const GroupReading& reading : readings) count += reading.text.size();
  return count;
}

// Readings made by hand may lack flags; every character gets one (false where missing).
void GiveEveryCharacterAFlag(ReceivedGroup& group) {
  group.free.uncertain.resize(group.free.text.size(), false);
  for (std::optional<GroupReading>& reading : group.shaped) {
    if (reading) reading->uncertain.resize(reading->text.size(), false);
  }
  for (ReceivedGroup& part : group.split) GiveEveryCharacterAFlag(part);
  for (ReceivedGroup& joined : group.joinedWithPrevious) GiveEveryCharacterAFlag(joined);
}

// A status word read out of a run of groups may as well be the end of a frame lost before it, read
// as a start: with any of its characters in doubt, so is where the frame starts, and every character
// of it is uncertain. `group` is the run's first group, which may be other text.
void DoubtWholeIfInDoubt(ReceivedGroup& group) {
  std::optional<GroupReading>& reading = group.shaped[static_cast<std::size_t>(FrameGroupShape(0))];
  if (!reading || std::ranges::none_of(reading->uncertain, [](bool uncertain) { return uncertain; })) return;
  std::fill(reading->uncertain.begin(), reading->uncertain.end(), true);
  group.free = *reading;
}

// A group in doubt is read again from its evidence joined with that of the frame's groups beside
// it. Read alone, its first and last characters are held only by the word gaps the hard decision
// saw, and noise wears those edges: a dah at a group's end read as a dit, or a character slid into
// the silence, costs nothing there. Read with its neighbours, each word gap lies between two
// readings and is weighed at its length like any gap. Where the two readings differ, or either is
// in doubt, the character is uncertain.
void ReadAgainBesideNeighbours(GroupReading& reading, const std::vector<GroupSignal>& signals, std::size_t position) {
  if (std::ranges::none_of(reading.uncertain, [](bool uncertain) { return uncertain; })) return;
  if (signals[position].keyDown.empty()) return;  // read together with others already, or made from text
  ReceivedGroup joined;
  joined.signal = signals[position];
  std::size_t first = position;
  if (position > 0 && !signals[position - 1].keyDown.empty()) {
    GroupSignal withBefore = JoinedSignal(signals[position - 1], joined.signal);
    if (!withBefore.keyDown.empty()) {
      joined.signal = std::move(withBefore);
      first = position - 1;
    }
  }
  std::size_t last = position;
  if (position + 1 < signals.size() && !signals[position + 1].keyDown.empty()) {
    GroupSignal withAfter = JoinedSignal(joined.signal, signals[position + 1]);
    if (!withAfter.keyDown.empty()) {
      joined.signal = std::move(withAfter);
      last = position + 1;
    }
  }
  if (first == last) return;
  GroupsReading together;
  for (std::size_t next = first; next <= last; ++next) together.shapes.push_back(FrameGroupShape(static_cast<int>(next)));
  const std::optional<std::vector<ReceivedGroup>> groups = ReadGroupsAsFirstOf(joined, {together});
  if (!groups || groups->size() != together.shapes.size()) return;
  const GroupReading& again = (*groups)[position - first].free;
  if (again.text.size() != reading.text.size() || again.uncertain.size() != reading.text.size() ||
      reading.uncertain.size() != reading.text.size()) {
    return;
  }
  for (std::size_t c = 0; c < reading.text.size(); ++c) {
    if (again.uncertain[c] || again.text[c] != reading.text[c]) reading.uncertain[c] = true;
    reading.text[c] = again.text[c];
  }
}

}  // namespace

FrameAssembler::FrameAssembler(LineSink sink) : sink_(std::move(sink)) {}

void FrameAssembler::Add(ReceivedGroup group) {
  GiveEveryCharacterAFlag(group);
  if (group.afterBreak) {
    // No frame in the making can continue across a break.
    while (!pending_.empty()) MoveFirstPendingToOther();
    awaitingJoin_ = false;
    EmitOtherLine();
  }
  pending_.push_back(std::move(group));
  Settle();
}

bool FrameAssembler::NextGroupEndsFrame() const {
  // Every group held fits its position, except a last one awaiting its join.
  return !awaitingJoin_ && pending_.size() + 1 == static_cast<std::size_t>(kFrameGroupCount);
}

void FrameAssembler::Settle() {
  for (;;) {
    const std::size_t candidates = std::min(pending_.size(), static_cast<std::size_t>(kFrameGroupCount));
    std::size_t failed = 0;
    while (failed < candidates && FitsOrStandsIn(failed)) ++failed;
    if (failed == static_cast<std::size_t>(kFrameGroupCount)) {
      EmitFrame();
      continue;
    }
    if (failed == pending_.size()) {
      awaitingJoin_ = false;
      return;
    }
    if (TryRepair(failed)) continue;
    // A group that fails may lack its end, cut off by a gap that was no word gap (a lost mark), or
    // have come in pieces: what comes after it waits to be read joined with it. Inside a frame that
    // goes for any group that fails (a run of groups short of its last character among them), up to
    // a few pieces, unless the newest fits its own place (then the failing group is the one at odds);
    // before one, where most groups that fail are other text, only for a group too short for the
    // status word, and only the next.
    const GroupShape shape = FrameGroupShape(static_cast<int>(failed));
    const bool tooShort = pending_[failed].free.text.size() < static_cast<std::size_t>(GroupShapeLength(shape));
    const std::size_t piecesHeld = pending_.size() - failed;
    const bool newestFits = piecesHeld > 1 && pending_.size() <= static_cast<std::size_t>(kFrameGroupCount) &&
                            FitsPosition(pending_.back(), static_cast<int>(pending_.size() - 1));
    if (failed > 0 ? piecesHeld < kMostPiecesJoined && !newestFits : !awaitingJoin_ && piecesHeld == 1 && tooShort) {
      awaitingJoin_ = true;
      return;
    }
    awaitingJoin_ = false;
    if (TryStandIn(failed)) continue;
    MoveFirstPendingToOther();
  }
}

bool FrameAssembler::FitsOrStandsIn(std::size_t position) const {
  return FitsPosition(pending_[position], static_cast<int>(position)) || standInAt_ == position;
}

// A group that fits its position by no reading good enough on its own may still stand there when
// the frame's other groups fit theirs: at most one per frame, read in its shape with every
// character uncertain. Should a later group fail, the frame in the making is given up as before.
bool FrameAssembler::TryStandIn(std::size_t position) {
  // The status word is what shows where a frame starts. Standing in, a call sign can pass for one
  // and put every value of the frame after it into the wrong field.
  if (standInAt_ || position == 0) return false;
  std::optional<GroupReading> reading =
      ReadGroupInShapeAnyway(pending_[position], FrameGroupShape(static_cast<int>(position)), kStandInMostLoss);
  if (!reading) return false;
  standInAt_ = position;
  standIn_ = std::move(*reading);
  return true;
}

bool FrameAssembler::TryRepair(std::size_t position) {
  const int at = static_cast<int>(position);
  ReceivedGroup& group = pending_[position];
  // Two groups read as one.
  // Its second part may start the next frame.
  if (position + 1 == pending_.size() && group.split.size() == 2 && FitsPosition(group.split[0], at) &&
      (at + 1 == kFrameGroupCount || FitsPosition(group.split[1], at + 1))) {
    std::vector<ReceivedGroup> parts = std::move(group.split);
    pending_.pop_back();
    pending_.push_back(std::move(parts[0]));
    pending_.push_back(std::move(parts[1]));
    return true;
  }
  // One group read as two: this one and the one after it. A word gap that is none often comes with
  // a word gap missed further on, so the two joined may also hold the next groups of the frame.
  if (awaitingJoin_ && position + 2 == pending_.size() && pending_.back().joinedWithPrevious.size() == 1) {
    ReceivedGroup& joined = pending_.back().joinedWithPrevious[0];
    if (FitsPosition(joined, at)) {
      ReceivedGroup fitting = std::move(joined);
      pending_.pop_back();
      pending_.back() = std::move(fitting);
      awaitingJoin_ = false;
      return true;
    }
    if (std::optional<std::vector<ReceivedGroup>> parts = ReadAsGroupsRunTogether(joined, at)) {
      pending_.pop_back();
      pending_.pop_back();
      for (ReceivedGroup& part : *parts) pending_.push_back(std::move(part));
      awaitingJoin_ = false;
      return true;
    }
  }
  if (position + 1 == pending_.size()) {
    if (std::optional<std::vector<ReceivedGroup>> parts = ReadAsGroupsRunTogether(group, at)) {
      pending_.pop_back();
      for (ReceivedGroup& part : *parts) pending_.push_back(std::move(part));
      return true;
    }
  }
  // More pieces than the collector joins: all of them from this one on, read as one.
  if (awaitingJoin_ && position + 3 <= pending_.size()) {
    ReceivedGroup joined;
    joined.afterBreak = group.afterBreak;
    joined.signal = group.signal;
    for (std::size_t next = position + 1; next < pending_.size(); ++next) {
      joined.signal = JoinedSignal(joined.signal, pending_[next].signal);
    }
    if (std::optional<std::vector<ReceivedGroup>> parts = ReadAsGroupsRunTogether(joined, at, 1)) {
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(position), pending_.end());
      for (ReceivedGroup& part : *parts) pending_.push_back(std::move(part));
      awaitingJoin_ = false;
      return true;
    }
  }
  return false;
}

// Several groups read as one where noise filled their word gaps: the signal read again as the next
// `fewest` to five groups of the frame from `position` on; failing that, as other text (a call sign)
// run into a frame's first groups, or as a frame's last groups with other text run into its mode
// digit.
std::optional<std::vector<ReceivedGroup>> FrameAssembler::ReadAsGroupsRunTogether(const ReceivedGroup& group, int position,
                                                                                  int fewest) {
  const auto readingAs = [position](int count, OtherText other) {
    GroupsReading reading{{}, other};
    for (int next = position; next < position + count; ++next) reading.shapes.push_back(FrameGroupShape(next % kFrameGroupCount));
    return reading;
  };
  std::vector<GroupsReading> readings;
  for (int count = fewest; count <= kMostGroupsRunTogether; ++count) readings.push_back(readingAs(count, OtherText::None));
  if (position == 0) {
    for (int count = 1; count < kMostGroupsRunTogether; ++count) readings.push_back(readingAs(count, OtherText::Before));
  }
  const int groupsLeft = kFrameGroupCount - position;
  if (groupsLeft < kMostGroupsRunTogether) readings.push_back(readingAs(groupsLeft, OtherText::After));
  std::optional<std::vector<ReceivedGroup>> groups = ReadGroupsAsFirstOf(group, readings);
  if (groups && position == 0) DoubtWholeIfInDoubt(groups->front());
  return groups;
}

void FrameAssembler::Finish() {
  awaitingJoin_ = false;
  while (!pending_.empty()) MoveFirstPendingToOther();
  EmitOtherLine();
}

void FrameAssembler::MoveFirstPendingToOther() {
  other_.push_back(std::move(pending_.front().free));
  pending_.pop_front();
  standInAt_.reset();  // every group now stands at another position
}

void FrameAssembler::EmitFrame() {
  EmitOtherLine();
  std::vector<GroupReading> readings;
  std::vector<GroupSignal> signals;
  for (int position = 0; position < kFrameGroupCount; ++position) {
    const bool standsIn = standInAt_ == static_cast<std::size_t>(position);
    readings.push_back(standsIn ? standIn_ : *pending_.front().InShape(FrameGroupShape(position)));
    signals.push_back(std::move(pending_.front().signal));
    pending_.pop_front();
  }
  for (std::size_t position = 0; position < readings.size(); ++position) {
    ReadAgainBesideNeighbours(readings[position], signals, position);
  }
  if (standInAt_) {
    // A group that fits only by standing in may have been cut in the wrong place, characters gone
    // to a neighbour or a neighbour's to it: the groups beside it are in doubt too.
    const std::size_t at = *standInAt_;
    for (const std::size_t beside : {at - 1, at + 1}) {
      if (beside < readings.size()) std::fill(readings[beside].uncertain.begin(), readings[beside].uncertain.end(), true);
    }
  }
  standInAt_.reset();
  // The status word shows where the frame starts. With none of its characters certain, that start
  // is in doubt, and with it the field every value went into.
  if (std::ranges::all_of(readings.front().uncertain, [](bool uncertain) { return uncertain; })) {
    for (GroupReading& reading : readings) std::fill(reading.uncertain.begin(), reading.uncertain.end(), true);
  }
  BeaconLine line;
  AppendReadings(readings.begin(), readings.end(), line);
  sink_(std::move(line));
}

void FrameAssembler::EmitOtherLine() {
  std::vector<GroupReading> groups = std::move(other_);
  other_.clear();
  if (groups.empty()) return;
  if (CharacterCount(groups) == kFrameCharacters) {
    // Would read as a frame: split it in two lines.
    if (groups.size() == 1) {
      GroupReading& only = groups.front();
      const std::size_t half = only.text.size() / 2;
      GroupReading tail{only.text.substr(half),
                        std::vector<bool>(only.uncertain.begin() + static_cast<std::ptrdiff_t>(half), only.uncertain.end())};
      only.text.resize(half);
      only.uncertain.resize(half);
      groups.push_back(std::move(tail));
    }
    const auto middle = groups.begin() + static_cast<std::ptrdiff_t>(groups.size() / 2);
    BeaconLine first;
    AppendReadings(groups.begin(), middle, first);
    sink_(std::move(first));
    BeaconLine second;
    AppendReadings(middle, groups.end(), second);
    sink_(std::move(second));
    return;
  }
  BeaconLine line;
  AppendReadings(groups.begin(), groups.end(), line);
  sink_(std::move(line));
}

}  // namespace korvatelis
