#include "receiver/group_collector.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "receiver/evidence_path_reader.h"

namespace korvatelis {

namespace {

constexpr double kWordGapUnits = 5.0;   // between a letter gap (3) and a word gap (7)
// From an even sender a word gap is 7 units, and a dit lost in noise at a character's edge leaves 5:
// the line between them moves up by as much as this.
constexpr double kEvenSenderWordGapExtraUnits = 1.0;
constexpr double kBreakUnits = 14.0;    // no gap inside a frame is this long
// Evidence kept either side of a group's marks (inside its word gaps): a dah and its gap from a slow
// hand (up to 4.8 units) that noise hid at the group's edge still lies inside what is read.
constexpr double kPadUnits = 5.0;
// A group waits for the next mark until this much silence: an ideal word gap beyond the evidence
// kept after its marks, so that however its reading places its last mark the gap after it is known.
constexpr double kSilenceSeenUnits = EvidencePathReader::kIdealWordGapUnits + kPadUnits;
constexpr std::size_t kMostMarks = 400; // a group this long is no Morse; read it and start anew
// A digit has five elements; after its fifth, a gap this long (between an element gap and a letter
// gap) shows no element of it is still to come.
constexpr std::size_t kDigitMarks = 5;
constexpr double kDigitEndUnits = 2.0;

}  // namespace

GroupCollector::GroupCollector(double tickSeconds, std::optional<double> wordsPerMinute, GroupSink sink,
                               std::function<bool()> nextGroupEndsFrame)
    : speed_(tickSeconds, wordsPerMinute), sink_(std::move(sink)), nextGroupEndsFrame_(std::move(nextGroupEndsFrame)) {}

void GroupCollector::Add(const TickState& state) {
  // A run shorter than a few tenths of a unit is noise (no element or gap is that short): it is held
  // back and, when the state flips back in time, absorbed into the run around it.
  if (state.on == on_) {
    for (TickState held : held_) {
      held.on = on_;
      Take(held);
    }
    held_.clear();
    Take(state);
    return;
  }
  held_.push_back(state);
  if (static_cast<double>(held_.size()) >= SpeedTracker::kLeastRunUnits * speed_.UnitTicks()) {
    for (const TickState& held : held_) Take(held);
    held_.clear();
  }
}

void GroupCollector::Take(const TickState& state) {
  const std::int64_t t = tick_++;
  keyDown_.push_back(state.keyDown);
  if (state.on != on_) {
    if (on_) {
      speed_.AddMark(static_cast<double>(t - runStart_));
      marks_.emplace_back(runStart_, t);
      lastMarkEnd_ = t;
      if (marks_.size() >= kMostMarks) CloseGroup();
    } else {
      if (lastMarkEnd_ >= 0) speed_.AddGap(static_cast<double>(t - lastMarkEnd_));
      if (!marks_.empty() && GroupEnded(t)) CloseGroup(t);
      if (marks_.empty()) {
        groupAfterBreak_ = lastMarkEnd_ < 0 || static_cast<double>(t - lastMarkEnd_) > kBreakUnits * speed_.UnitTicks();
      }
    }
    on_ = state.on;
    runStart_ = t;
  }
  // A key held this long is a carrier, not Morse: cut it off so what is kept stays bounded.
  if (on_ && static_cast<double>(t - runStart_) > kBreakUnits * speed_.UnitTicks()) {
    marks_.emplace_back(runStart_, t);
    lastMarkEnd_ = t;
    CloseGroup();
    runStart_ = t;
  }
  if (!on_ && !marks_.empty() && static_cast<double>(t - lastMarkEnd_) > kSilenceSeenUnits * speed_.UnitTicks() &&
      GroupEnded(t)) {
    CloseGroup();
  }
  // The group that ends a frame need not wait for its word gap once its digit is complete.
  if (!on_ && marks_.size() == kDigitMarks && speed_.Settled() && nextGroupEndsFrame_ &&
      static_cast<double>(t - lastMarkEnd_) > kDigitEndUnits * speed_.UnitTicks() && nextGroupEndsFrame_()) {
    CloseGroup();
  }
  // Between groups only the evidence of the last group (which may be read again joined with the
  // next) and just before a mark that may start a group is needed.
  if (marks_.empty()) {
    if (!previousMarks_.empty() && static_cast<double>(t - lastMarkEnd_) > kBreakUnits * speed_.UnitTicks()) {
      previousMarks_.clear();  // the next group comes after a break: it is never joined
    }
    std::int64_t keepFrom = (on_ ? runStart_ : tick_) - PadTicks();
    if (!previousMarks_.empty()) keepFrom = std::min(keepFrom, previousMarks_.front().first - PadTicks());
    if (keepFrom - firstTick_ > 1024) {
      keyDown_.erase(keyDown_.begin(), keyDown_.begin() + static_cast<std::ptrdiff_t>(keepFrom - firstTick_));
      firstTick_ = keepFrom;
    }
  }
}

bool GroupCollector::GroupEnded(std::int64_t t) const {
  // Until the speed is known, word gaps cannot be told from letter gaps: the marks wait.
  const double silence = static_cast<double>(t - lastMarkEnd_);
  return silence > WordGapTicks() && (speed_.Settled() || silence > kBreakUnits * speed_.UnitTicks());
}

double GroupCollector::WordGapTicks() const {
  return (kWordGapUnits + kEvenSenderWordGapExtraUnits * speed_.Evenness()) * speed_.UnitTicks();
}

std::int64_t GroupCollector::PadTicks() const { return std::llround(kPadUnits * speed_.UnitTicks()); }

void GroupCollector::Finish() {
  for (const TickState& ready : held_) Take(ready);
  held_.clear();
  if (on_) {
    speed_.AddMark(static_cast<double>(tick_ - runStart_));
    marks_.emplace_back(runStart_, tick_);
    lastMarkEnd_ = tick_;
    on_ = false;
  }
  CloseGroup();
}

void GroupCollector::CloseGroup(std::optional<std::int64_t> markStartAfter) {
  // The marks may hold several groups when they waited for the speed; cut them at word gaps.
  std::size_t first = 0;
  for (std::size_t next = 1; next <= marks_.size(); ++next) {
    if (next < marks_.size() &&
        static_cast<double>(marks_[next].first - marks_[next - 1].second) <= WordGapTicks()) {
      continue;
    }
    ReadGroup(first, next, next < marks_.size() ? std::optional(marks_[next].first) : markStartAfter);
    groupAfterBreak_ = false;
    first = next;
  }
  marks_.clear();
}

void GroupCollector::ReadGroup(std::size_t firstMark, std::size_t endMark, std::optional<std::int64_t> markStartAfter) {
  Marks marks(marks_.begin() + static_cast<std::ptrdiff_t>(firstMark), marks_.begin() + static_cast<std::ptrdiff_t>(endMark));
  const std::optional<std::int64_t> markEndBefore = firstMark > 0 ? std::optional(marks_[firstMark - 1].second) : lastGroupEnd_;
  lastGroupEnd_ = marks.back().second;
  ReceivedGroup group = Read(marks, groupAfterBreak_, markEndBefore, markStartAfter);
  if (group.free.text.empty()) return;
  if (!group.FitsSomeShape() && marks.size() > 1) {
    // Perhaps a missed word gap: read the two sides of the longest gap as groups of their own.
    std::size_t cut = 1;
    for (std::size_t m = 2; m < marks.size(); ++m) {
      if (marks[m].first - marks[m - 1].second > marks[cut].first - marks[cut - 1].second) cut = m;
    }
    group.split.push_back(Read({marks.begin(), marks.begin() + static_cast<std::ptrdiff_t>(cut)}, group.afterBreak,
                               markEndBefore, marks[cut].first));
    group.split.push_back(Read({marks.begin() + static_cast<std::ptrdiff_t>(cut), marks.end()}, false,
                               marks[cut - 1].second, markStartAfter));
  }
  if (!group.afterBreak && !previousMarks_.empty() && (!group.FitsSomeShape() || !previousFits_)) {
    // Perhaps a word gap that is none: the group before and this one as one group.
    Marks joined = previousMarks_;
    joined.insert(joined.end(), marks.begin(), marks.end());
    group.joinedWithPrevious.push_back(Read(joined, previousAfterBreak_, markEndBeforePrevious_, markStartAfter));
  }
  markEndBeforePrevious_ = markEndBefore;
  previousMarks_ = std::move(marks);
  previousFits_ = group.FitsSomeShape();
  previousAfterBreak_ = group.afterBreak;
  sink_(std::move(group));
}

ReceivedGroup GroupCollector::Read(const Marks& marks, bool afterBreak, std::optional<std::int64_t> markEndBefore,
                                   std::optional<std::int64_t> markStartAfter) const {
  const std::int64_t from = std::max(firstTick_, marks.front().first - PadTicks());
  const std::int64_t to = std::min(tick_, marks.back().second + PadTicks());
  GroupSignal signal;
  signal.keyDown.assign(keyDown_.begin() + static_cast<std::ptrdiff_t>(from - firstTick_),
                        keyDown_.begin() + static_cast<std::ptrdiff_t>(to - firstTick_));
  for (const auto& [start, end] : marks) {
    signal.marks.push_back({static_cast<int>(start - from), static_cast<int>(end - from)});
  }
  signal.unitTicks = speed_.UnitTicks();
  signal.afterBreak = afterBreak;
  signal.firstTick = from;
  signal.evenness = speed_.Evenness();
  signal.markEndBefore = markEndBefore;
  signal.markStartAfter = markStartAfter;
  return korvatelis::ReadGroup(std::move(signal));
}

}  // namespace korvatelis
