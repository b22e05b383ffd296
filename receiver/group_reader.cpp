#include "receiver/group_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "receiver/evidence_path_reader.h"
#include "receiver/morse_table.h"

namespace korvatelis {

namespace {

constexpr int kMaxMarksPerCharacter = 7;  // six elements, one of them split by a fade
constexpr int kMaxMarksPerGroup = 400;    // beyond this it is no Morse (a carrier, or noise)
// A character's template is stretched to the marks it spans, within these bounds; a stretch costs
// this weight times its squared logarithm.
constexpr double kLeastStretch = 0.75;
constexpr double kMostStretch = 1.4;
constexpr double kStretchWeight = 25.0;
constexpr double kEdgeReach = 0.2;     // units an element's edge may move to fit
constexpr double kLetterGapRoom = 1.5;  // units a character keeps clear of its neighbours' marks
constexpr double kNeighbourRoom = 0.5;  // units an element keeps clear of its neighbours' marks
// Gap lengths weigh as much as the evidence of this share of a unit of key-down: a sharp signal
// measures its gaps well, a weak one poorly.
constexpr double kLongGapInsideWeight = 0.35;  // a missed dit leaves one, so it counts little
constexpr double kShortLetterGapWeight = 1.0;  // a letter gap of one unit cuts a character in two
constexpr double kLeastEvidencePerUnit = 2.0;
// A character is certain when no other explains its marks within this much log-likelihood: a
// constant plus a share of the evidence of one unit of key-down, up to a cap (the evidence is only as
// good as the levels it rests on, so weak signals' margins are discounted).
constexpr double kUncertainMargin = 5.0;
constexpr double kUncertainMarginUnits = 0.5;
constexpr double kUncertainMarginMost = 16.0;
constexpr double kLeastGroupScore = 12.0;  // a group with less evidence is a blip of noise
// Log-likelihood a shaped reading may lose to the free one: a constant plus a share of the evidence
// of one unit of key-down.
constexpr double kShapeTolerance = 6.0;
constexpr double kShapeToleranceUnits = 0.5;
constexpr double kNone = -std::numeric_limits<double>::infinity();

// Alphabets a character may be chosen from: any (the first), and each that some position of some
// group shape allows.
constexpr int kMostAlphabets = 1 + kGroupShapeCount * kLongestGroupLength;

struct Alphabets {
  std::vector<std::string_view> characters;  // empty view: any character
  // Index into `characters` per shape and position.
  std::array<std::array<int, kLongestGroupLength>, kGroupShapeCount> at{};
};

const Alphabets& ReaderAlphabets() {
  static const Alphabets alphabets = [] {
    Alphabets result;
    result.characters.emplace_back();
    for (int shape = 0; shape < kGroupShapeCount; ++shape) {
      for (int position = 0; position < kLongestGroupLength; ++position) {
        const std::string_view allowed = GroupShapeAlphabetAt(static_cast<GroupShape>(shape), position);
        auto found = std::find(result.characters.begin() + 1, result.characters.end(), allowed);
        if (found == result.characters.end()) found = result.characters.insert(found, allowed);
        result.at[static_cast<std::size_t>(shape)][static_cast<std::size_t>(position)] =
            static_cast<int>(found - result.characters.begin());
      }
    }
    return result;
  }();
  return alphabets;
}

struct Template {
  char character;
  double units;                                  // whole length, first element start to last element end
  std::vector<std::pair<double, double>> keyed;  // element start and end, in units
};

const std::vector<Template>& Templates() {
  static const std::vector<Template> templates = [] {
    std::vector<Template> result;
    for (const MorseSymbol& symbol : MorseAlphabet()) {
      Template t{symbol.character, 0.0, {}};
      double at = 0.0;
      for (const char element : symbol.code) {
        const double length = element == '-' ? 3.0 : 1.0;
        t.keyed.emplace_back(at, at + length);
        at += length + 1.0;
      }
      t.units = at - 1.0;
      result.push_back(std::move(t));
    }
    return result;
  }();
  return templates;
}

bool InAlphabet(char character, int alphabet) {
  if (alphabet == 0) return true;
  return ReaderAlphabets().characters[static_cast<std::size_t>(alphabet)].find(character) != std::string_view::npos;
}

struct Choice {
  char character = '\0';
  double score = kNone;
  double runnerUp = kNone;
  double evidence = 0.0;  // key-down evidence of the best character's elements
};

// The best characters for one run of marks, per alphabet.
struct SpanReading {
  std::array<Choice, kMostAlphabets> best;
};

// Key-down evidence of one unit inside the hard decision's marks: how sharp the signal is.
double EvidencePerUnit(const GroupSignal& signal) {
  double markEvidence = 0.0;
  double markTicks = 0.0;
  for (const GroupSignal::Mark& mark : signal.marks) {
    const auto from = static_cast<std::size_t>(std::clamp(mark.start, 0, static_cast<int>(signal.keyDown.size())));
    const auto to = static_cast<std::size_t>(std::clamp(mark.end, static_cast<int>(from), static_cast<int>(signal.keyDown.size())));
    for (std::size_t tick = from; tick < to; ++tick) markEvidence += signal.keyDown[tick];
    markTicks += static_cast<double>(to - from);
  }
  return std::max(kLeastEvidencePerUnit, markTicks > 0.0 ? markEvidence / markTicks * std::max(1.0, signal.unitTicks) : 0.0);
}

// The silence the hard decision saw beyond the signal's ends. A gap it saw shorter than a word gap
// is taken as one: noise at the neighbour's edge shortens it, and only a reading that reaches past
// the hard decision's own marks may pay for a shorter one.
EvidencePathReader::SilenceAround SilenceAroundOf(const GroupSignal& signal) {
  EvidencePathReader::SilenceAround silence;
  if (signal.marks.empty()) return silence;
  const double least = EvidencePathReader::kIdealWordGapUnits * std::max(1.0, signal.unitTicks);
  const double first = signal.marks.front().start;
  const double last = signal.marks.back().end;
  if (signal.markEndBefore) {
    const double gap = static_cast<double>(signal.firstTick - *signal.markEndBefore) + first;
    silence.before = std::max(gap, least) - first;
  }
  if (signal.markStartAfter) {
    const double gap = static_cast<double>(*signal.markStartAfter - signal.firstTick) - last;
    silence.after = std::max(gap, least) - (static_cast<double>(signal.keyDown.size()) - last);
  }
  return silence;
}

EvidencePathReader EvidenceReaderOf(const GroupSignal& signal) {
  return {signal.keyDown, std::max(1.0, signal.unitTicks), signal.evenness, SilenceAroundOf(signal)};
}

double UncertainMarginFor(double evidencePerUnit) {
  return std::min(kUncertainMarginMost, kUncertainMargin + kUncertainMarginUnits * evidencePerUnit);
}

double ShapeToleranceFor(double evidencePerUnit) { return kShapeTolerance + kShapeToleranceUnits * evidencePerUnit; }

class Reader {
 public:
  explicit Reader(const GroupSignal& signal)
      : signal_(signal), unit_(std::max(1.0, signal.unitTicks)), evidencePerUnit_(EvidencePerUnit(signal)) {
    sums_.resize(signal.keyDown.size() + 1, 0.0);
    for (std::size_t i = 0; i < signal.keyDown.size(); ++i) sums_[i + 1] = sums_[i] + signal.keyDown[i];
    const int marks = static_cast<int>(signal.marks.size());
    spans_.resize(static_cast<std::size_t>(marks) * kMaxMarksPerCharacter);
    for (int first = 0; first < marks; ++first) {
      for (int count = 1; count <= kMaxMarksPerCharacter && first + count <= marks; ++count) {
        spans_[Index(first, count)] = ReadSpan(first, count);
      }
    }
  }

  ReceivedGroup Read() {
    ReceivedGroup group;
    group.afterBreak = signal_.afterBreak;
    double freeScore = 0.0;
    std::vector<std::pair<int, int>> freeCut;
    group.free = Best(std::nullopt, freeScore, freeCut);
    if (freeScore < kLeastGroupScore) return {};  // a blip of noise
    const std::set<std::pair<int, int>> freeSpans(freeCut.begin(), freeCut.end());
    for (int shape = 0; shape < kGroupShapeCount; ++shape) {
      double score = 0.0;
      std::vector<std::pair<int, int>> cut;
      GroupReading reading = Best(static_cast<GroupShape>(shape), score, cut);
      if (cut.empty() || score < freeScore - ShapeToleranceFor(evidencePerUnit_)) continue;
      for (std::size_t c = 0; c < cut.size(); ++c) {
        const SpanReading& span = spans_[Index(cut[c].first, cut[c].second)];
        const Choice& chosen = span.best[static_cast<std::size_t>(AlphabetAt(static_cast<GroupShape>(shape), static_cast<int>(c)))];
        // The shape overruled what the marks say best: the frame decided, not the signal.
        if (!freeSpans.contains(cut[c]) || span.best[0].character != chosen.character) {
          reading.uncertain[c] = true;
        }
      }
      group.shaped[static_cast<std::size_t>(shape)] = std::move(reading);
    }
    ReadAlongEvidence(group);
    return group;
  }

 private:
  // When the marks fit no shape, or a shape only with doubt, a mark split, merged or lost by the hard
  // decision may be to blame: read the shape from the evidence itself, where it explains the signal
  // nearly as well as any characters do. Where the two readings disagree, or either doubts, the
  // character is uncertain.
  void ReadAlongEvidence(ReceivedGroup& group) const {
    const bool fitsNone = !group.FitsSomeShape();
    std::optional<EvidencePathReader> reader;
    double free = kNone;
    for (int shape = 0; shape < kGroupShapeCount; ++shape) {
      std::optional<GroupReading>& fromMarks = group.shaped[static_cast<std::size_t>(shape)];
      const bool doubtful = fromMarks && std::ranges::find(fromMarks->uncertain, true) != fromMarks->uncertain.end();
      if (!fitsNone && !doubtful) continue;
      if (!reader) {
        reader.emplace(EvidenceReaderOf(signal_));
        free = reader->FreeScore();
      }
      std::optional<GroupReading> reading = reader->ReadShape(
          static_cast<GroupShape>(shape), free - ShapeToleranceFor(evidencePerUnit_), UncertainMargin());
      if (!reading) continue;
      if (fromMarks && fromMarks->text.size() == reading->text.size()) {
        for (std::size_t c = 0; c < reading->text.size(); ++c) {
          if (fromMarks->uncertain[c] || fromMarks->text[c] != reading->text[c]) reading->uncertain[c] = true;
        }
      }
      fromMarks = std::move(reading);
    }
  }

  std::size_t Index(int first, int count) const {
    return static_cast<std::size_t>(first) * kMaxMarksPerCharacter + static_cast<std::size_t>(count - 1);
  }

  double Evidence(double from, double to) const {
    const auto clampTick = [this](double tick) {
      return static_cast<std::size_t>(std::clamp(std::lround(tick), 0L, static_cast<long>(sums_.size() - 1)));
    };
    return sums_[clampTick(to)] - sums_[clampTick(from)];
  }

  // Evidence of key-down over an element expected from `from` to `to`, each edge moved within a
  // third of a (stretched) unit to where it fits best: hand keying and the hard decision's edges wander.
  double ElasticEvidence(double from, double to, double scale) const {
    const long last = static_cast<long>(sums_.size() - 1);
    const long reach = std::lround(kEdgeReach * scale);
    const long start = std::lround(from);
    const long end = std::lround(to);
    double lowest = std::numeric_limits<double>::infinity();
    for (long tick = std::max(0L, start - reach); tick <= std::min(last, start + reach); ++tick) {
      lowest = std::min(lowest, sums_[static_cast<std::size_t>(tick)]);
    }
    double highest = -std::numeric_limits<double>::infinity();
    for (long tick = std::max(0L, end - reach); tick <= std::min(last, end + reach); ++tick) {
      highest = std::max(highest, sums_[static_cast<std::size_t>(tick)]);
    }
    if (lowest == std::numeric_limits<double>::infinity() || highest == -std::numeric_limits<double>::infinity()) {
      return Evidence(from, to);
    }
    return highest - lowest;
  }

  double UncertainMargin() const { return UncertainMarginFor(evidencePerUnit_); }

  // How a gap of `ticks` looks as a letter gap (positive) rather than a gap inside a character.
  double LetterGapLikeness(double ticks) const {
    return std::log(std::max(ticks, 0.5) / (1.8 * unit_));
  }

  SpanReading ReadSpan(int first, int count) const {
    const auto& marks = signal_.marks;
    const double start = marks[static_cast<std::size_t>(first)].start;
    const double end = marks[static_cast<std::size_t>(first + count - 1)].end;
    const double roomBefore = first > 0 ? marks[static_cast<std::size_t>(first - 1)].end + kLetterGapRoom * unit_ : 0.0;
    const double roomAfter = first + count < static_cast<int>(marks.size())
                                 ? marks[static_cast<std::size_t>(first + count)].start - kLetterGapRoom * unit_
                                 : static_cast<double>(signal_.keyDown.size());
    double gaps = 0.0;  // long gaps inside one character are unlikely
    for (int m = first + 1; m < first + count; ++m) {
      const double gap = marks[static_cast<std::size_t>(m)].start - marks[static_cast<std::size_t>(m - 1)].end;
      gaps -= kLongGapInsideWeight * evidencePerUnit_ * std::clamp(LetterGapLikeness(gap), 0.0, 1.5);
    }
    SpanReading reading;
    for (const Template& t : Templates()) {
      const double stretch = (end - start) / (t.units * unit_);
      if (stretch < kLeastStretch || stretch > kMostStretch) continue;
      double score = gaps - kStretchWeight * std::log(stretch) * std::log(stretch);
      const double scale = stretch * unit_;
      double onGrid = 0.0;
      for (const auto& [from, to] : t.keyed) onGrid += ElasticEvidence(start + from * scale, start + to * scale, scale);
      // With one mark per element, hand keying's wandering is followed by placing each element on its
      // mark instead of on the even grid.
      if (static_cast<int>(t.keyed.size()) == count) {
        double onMarks = 0.0;
        for (int e = 0; e < count; ++e) {
          // The element lies over its mark, from its start, up to its end or across its middle: a mark
          // cut short by noise shows only part of its element.
          // It may not reach into the neighbouring marks, whose evidence is their own elements'.
          const std::size_t index = static_cast<std::size_t>(first + e);
          const GroupSignal::Mark& mark = marks[index];
          const double length = (t.keyed[static_cast<std::size_t>(e)].second - t.keyed[static_cast<std::size_t>(e)].first) * scale;
          const double centre = 0.5 * (mark.start + mark.end);
          double best = ElasticEvidence(centre - 0.5 * length, centre + 0.5 * length, scale);
          const double earliest = index > 0 ? marks[index - 1].end + kNeighbourRoom * unit_ : 0.0;
          const double latest = index + 1 < marks.size() ? marks[index + 1].start - kNeighbourRoom * unit_
                                                         : static_cast<double>(signal_.keyDown.size());
          if (mark.start + length <= latest) best = std::max(best, ElasticEvidence(mark.start, mark.start + length, scale));
          if (mark.end - length >= earliest) best = std::max(best, ElasticEvidence(mark.end - length, mark.end, scale));
          onMarks += best;
        }
        onGrid = std::max(onGrid, onMarks);
      }
      // An element lost at either end of the character (a fade, a missed dit) leaves marks that
      // cover only part of it: try the template at its own length from either end as well.
      // The template may not reach into a letter gap's distance of the neighbouring marks, whose
      // evidence belongs to other characters.
      const double nominal = t.units * unit_;
      if (static_cast<int>(t.keyed.size()) > count && nominal > end - start + kEdgeReach * unit_) {
        const double unstretched = kStretchWeight * std::log(stretch) * std::log(stretch);
        if (start + nominal < roomAfter) {
          double fromStart = 0.0;
          for (const auto& [from, to] : t.keyed) fromStart += ElasticEvidence(start + from * unit_, start + to * unit_, unit_);
          onGrid = std::max(onGrid, fromStart + unstretched);
        }
        if (end - nominal > roomBefore) {
          double fromEnd = 0.0;
          for (const auto& [from, to] : t.keyed) fromEnd += ElasticEvidence(end - nominal + from * unit_, end - nominal + to * unit_, unit_);
          onGrid = std::max(onGrid, fromEnd + unstretched);
        }
      }
      score += onGrid;
      const int alphabets = static_cast<int>(ReaderAlphabets().characters.size());
      for (int alphabet = 0; alphabet < alphabets; ++alphabet) {
        if (!InAlphabet(t.character, alphabet)) continue;
        Choice& choice = reading.best[static_cast<std::size_t>(alphabet)];
        if (score > choice.score) {
          choice.runnerUp = choice.score;
          choice.score = score;
          choice.character = t.character;
          choice.evidence = onGrid;
        } else if (score > choice.runnerUp) {
          choice.runnerUp = score;
        }
      }
    }
    return reading;
  }

  // The alphabet of character `position` in a group of `shape`, or any character without a shape.
  static int AlphabetAt(std::optional<GroupShape> shape, int position) {
    if (!shape || position < 0 || position >= kLongestGroupLength) return 0;
    return ReaderAlphabets().at[static_cast<std::size_t>(*shape)][static_cast<std::size_t>(position)];
  }

  // The best cut of all marks into characters: any number of any characters without a shape, else
  // the shape's number of characters, each from what its position allows. `cut` receives (first
  // mark, mark count) per character, empty when no cut exists.
  GroupReading Best(std::optional<GroupShape> shape, double& bestScore, std::vector<std::pair<int, int>>& cut) const {
    const int wanted = shape ? GroupShapeLength(*shape) : -1;
    const int marks = static_cast<int>(signal_.marks.size());
    cut.clear();
    bestScore = kNone;
    if (marks > kMaxMarksPerGroup) return {};
    if (wanted >= 0 && marks > wanted * kMaxMarksPerCharacter + wanted + 2) return {};
    const int counts = wanted < 0 ? 1 : wanted + 1;
    struct Step {
      double score = kNone;
      int from = -1;       // previous mark index
      int fromCount = -1;  // previous character count
      bool character = false;
    };
    std::vector<Step> steps(static_cast<std::size_t>(marks + 1) * static_cast<std::size_t>(counts));
    const auto at = [counts](int mark, int count) {
      return static_cast<std::size_t>(mark) * static_cast<std::size_t>(counts) + static_cast<std::size_t>(count);
    };
    steps[at(0, 0)].score = 0.0;
    for (int mark = 0; mark < marks; ++mark) {
      for (int count = 0; count < counts; ++count) {
        const Step& here = steps[at(mark, count)];
        if (here.score == kNone) continue;
        Step& skipped = steps[at(mark + 1, count)];
        if (here.score > skipped.score) skipped = {here.score, mark, count, false};
        const int next = wanted < 0 ? 0 : count + 1;
        if (wanted >= 0 && next > wanted) continue;
        const auto alphabet = static_cast<std::size_t>(AlphabetAt(shape, count));
        for (int length = 1; length <= kMaxMarksPerCharacter && mark + length <= marks; ++length) {
          const Choice& choice = spans_[Index(mark, length)].best[alphabet];
          if (choice.score == kNone) continue;
          double score = here.score + choice.score;
          const int last = mark + length - 1;
          if (last + 1 < marks) {
            const double gap = signal_.marks[static_cast<std::size_t>(last + 1)].start - signal_.marks[static_cast<std::size_t>(last)].end;
            const double likeness = LetterGapLikeness(gap);
            score += (likeness < 0.0 ? kShortLetterGapWeight : kLongGapInsideWeight) * evidencePerUnit_ *
                     std::clamp(likeness, -1.5, 0.6);
          }
          Step& target = steps[at(mark + length, next)];
          if (score > target.score) target = {score, mark, count, true};
        }
      }
    }
    const int finalCount = wanted < 0 ? 0 : wanted;
    if (steps[at(marks, finalCount)].score == kNone) return {};
    bestScore = steps[at(marks, finalCount)].score;
    GroupReading reading;
    for (int mark = marks, count = finalCount; mark > 0;) {
      const Step& step = steps[at(mark, count)];
      if (step.character) {
        const Choice& choice = spans_[Index(step.from, mark - step.from)].best[static_cast<std::size_t>(AlphabetAt(shape, step.fromCount))];
        reading.text.push_back(choice.character);
        // With little evidence in its elements, noise where no character was (a blip, or what a fade
        // left of one) explains the marks nearly as well as the character does.
        reading.uncertain.push_back(choice.score - choice.runnerUp < UncertainMargin() || choice.evidence < UncertainMargin());
        cut.emplace_back(step.from, mark - step.from);
      }
      mark = step.from;
      count = step.fromCount;
    }
    std::reverse(reading.text.begin(), reading.text.end());
    std::reverse(reading.uncertain.begin(), reading.uncertain.end());
    std::reverse(cut.begin(), cut.end());
    return reading;
  }

  const GroupSignal& signal_;
  double unit_;
  double evidencePerUnit_;
  std::vector<double> sums_;
  std::vector<SpanReading> spans_;
};

}  // namespace

ReceivedGroup ReadGroup(GroupSignal signal) {
  ReceivedGroup group = Reader(signal).Read();
  group.signal = std::move(signal);
  return group;
}

std::optional<std::vector<ReceivedGroup>> ReadGroupsAsFirstOf(const ReceivedGroup& group,
                                                              const std::vector<GroupsReading>& readings) {
  const GroupSignal& signal = group.signal;
  if (signal.keyDown.empty()) return std::nullopt;
  const double evidencePerUnit = EvidencePerUnit(signal);
  const EvidencePathReader reader = EvidenceReaderOf(signal);
  std::optional<double> least;  // the free reading's score less the tolerance, found once
  for (const auto& [shapes, other] : readings) {
    if (shapes.empty()) continue;
    if (!least) least = reader.FreeScore(true) - ShapeToleranceFor(evidencePerUnit);
    const std::optional<std::vector<GroupReading>> texts =
        reader.ReadShapes(shapes, other, *least, UncertainMarginFor(evidencePerUnit));
    if (!texts || texts->size() != shapes.size() + (other == OtherText::None ? 0 : 1)) continue;
    const std::size_t first = other == OtherText::Before ? 1 : 0;  // reading of shapes[0]
    std::vector<ReceivedGroup> groups;
    for (std::size_t r = 0; r < texts->size(); ++r) {
      ReceivedGroup part;
      part.free = (*texts)[r];
      part.afterBreak = r == 0 && group.afterBreak;
      if (r >= first && r - first < shapes.size()) part.shaped[static_cast<std::size_t>(shapes[r - first])] = part.free;
      groups.push_back(std::move(part));
    }
    return groups;
  }
  return std::nullopt;
}

std::optional<GroupReading> ReadGroupInShapeAnyway(const ReceivedGroup& group, GroupShape shape, double mostLoss) {
  const GroupSignal& signal = group.signal;
  if (signal.keyDown.empty()) return std::nullopt;
  const EvidencePathReader reader = EvidenceReaderOf(signal);
  std::optional<GroupReading> reading =
      reader.ReadShape(shape, reader.FreeScore() - mostLoss * ShapeToleranceFor(EvidencePerUnit(signal)), 0.0);
  if (reading) reading->uncertain.assign(reading->text.size(), true);
  return reading;
}

}  // namespace korvatelis
