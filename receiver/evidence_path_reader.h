#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "receiver/received_group.h"

namespace korvatelis {

// Reads groups straight from per-tick key-down evidence, with no hard decision inside it: the best
// path of marks (1 or 3 units) and gaps (1 unit inside a character, 3 between characters, 7 between
// groups), each stretching within what hand keying does at a cost that grows with its distance from
// the ideal length, that spells characters of the allowed alphabets, found by dynamic programming
// over the ticks. A key-down tick counts its evidence, a key-up tick nothing. Lengths are held closer
// to their ideal for a sender whose lengths stray less than a hand's. Where the silence the hard
// decision saw beyond either end of the evidence is known, a path's first and last marks may not
// shorten the word gaps there without cost.
class EvidencePathReader {
 public:
  // The silence between the groups of a frame, in units.
  static constexpr double kIdealWordGapUnits = 7.0;
  // Ticks of silence the hard decision saw just before the evidence's first tick and just after its
  // last; none where that is not known.
  struct SilenceAround {
    std::optional<double> before;
    std::optional<double> after;
  };
  // `evenness`: how evenly the sender keys (SpeedTracker::Evenness), 0 for a hand.
  EvidencePathReader(const std::vector<float>& keyDown, double unitTicks, double evenness = 0.0,
                     SilenceAround silence = {});

  // The best reading in `shape`, or nothing when no path spells the shape with a score of at least
  // `least`. A character is uncertain when the best path with another character in its place scores
  // within `margin`, or when its marks hold less evidence than `margin`.
  std::optional<GroupReading> ReadShape(GroupShape shape, double least, double margin) const;
  // The best reading as consecutive groups of `shapes`, word gaps between them, with other text (any
  // characters, a word gap between it and the groups) before or after them: one reading per group,
  // the other text's in its place. Nothing when no such path scores at least `least`. Uncertain as
  // in ReadShape; the other text's characters are never flagged.
  std::optional<std::vector<GroupReading>> ReadShapes(const std::vector<GroupShape>& shapes, OtherText other,
                                                      double least, double margin) const;
  // Score of the best path over any number of any characters; with `acrossWordGaps`, also with word
  // gaps between them.
  double FreeScore(bool acrossWordGaps = false) const;

 private:
  struct Node {
    int child[2] = {-1, -1};  // after a dit, after a dah
    int parent = -1;
    char character = '\0';    // the character this code spells, when in the alphabet
  };
  // One character position of a path, or any number of characters when it `repeats`.
  struct Slot {
    std::vector<Node> trie;
    bool repeats = false;
    bool wordGapsInside = false;  // a repeating slot's characters may also stand a word gap apart
    bool wordGapBefore = false;   // the silence before it is a word gap, not a letter gap
  };
  struct Path {
    double score;
    std::string text;
    std::vector<int> slots;  // the slot of each character of text
    std::vector<double> evidence;  // key-down evidence of each character's marks
  };
  // Best scores of path prefixes, per slot: `ready` per time (a character may start: after the gap
  // before it, or at the start), per trie node and time `marked` (a mark just ended) and `spaced`
  // (an element gap just ended), each with where it came from.
  struct Prefixes {
    std::vector<double> ready;
    std::vector<int> readyFrom;   // time of the mark before the gap, -1 at the start
    std::vector<int> readyNode;   // node of the character before it
    std::vector<int> readySlot;   // slot of the character before it
    std::vector<double> marked;   // node-major: [node * (bins + 1) + time]
    std::vector<int> markedFrom;  // time the mark started
    std::vector<double> spaced;
    std::vector<int> spacedFrom;  // time the gap started
  };
  static std::vector<Node> Trie(std::string_view alphabet);
  static std::vector<Slot> ShapeSlots(const std::vector<GroupShape>& shapes, OtherText other);
  // The fewest bins a path through the slots can take: each character and each gap between them at
  // its shortest, other text taken as none.
  int ShortestPath(const std::vector<Slot>& slots) const;
  // The best path through the slots; `prefixes` receives the best prefixes it was found from.
  std::optional<Path> Best(const std::vector<Slot>& slots, std::vector<Prefixes>* prefixes = nullptr) const;
  // Key-down evidence of bins [from, to).
  double Evidence(int from, int to) const;
  // Best score of any path's rest after a character of each slot ends at each time: [slot][time].
  std::vector<std::vector<double>> Suffixes(const std::vector<Slot>& slots) const;
  // Flags each character whose slot allows another character scoring within `margin` of `best`,
  // from the prefixes `best` was found from.
  std::vector<bool> Uncertain(const std::vector<Slot>& slots, const Path& best, const std::vector<Prefixes>& prefixes,
                              double margin) const;

  // The lengths a path may give one kind of element or gap, in bins, each with the log-likelihood
  // of that length against the ideal one.
  struct Lengths {
    int shortest = 1;
    std::vector<double> prior;  // per length, from `shortest` on
    int Longest() const { return shortest + static_cast<int>(prior.size()) - 1; }
    double Prior(int length) const { return prior[static_cast<std::size_t>(length - shortest)]; }
  };
  static Lengths LengthsOf(double shortestUnits, double longestUnits, double idealUnits, double spreadUnits,
                           double binsPerUnit, double weight);
  static Lengths EitherOf(const Lengths& a, const Lengths& b);
  // Log-likelihood of a word gap of `bins` against one at least as long as the ideal: a gap may be
  // longer than the ideal for many reasons (a lost dit, a pause), shorter only as far as keying strays.
  double WordGapShortening(double bins) const;
  // What the path's silence before its first mark at `bin`, and after its last mark ending at `bin`,
  // costs against the word gaps the hard decision saw there.
  double LeadingSilence(int bin) const;
  double TrailingSilence(int bin) const;

  std::vector<double> sums_;  // sums_[i]: evidence of bins [0, i)
  Lengths dit_;
  Lengths dah_;
  Lengths elementGap_;
  Lengths letterGap_;
  Lengths wordGap_;
  Lengths letterOrWordGap_;
  double binsPerUnit_ = 1.0;
  double lengthWeight_ = 1.0;
  std::optional<double> silenceBeforeBins_;
  std::optional<double> silenceAfterBins_;
};

}  // namespace korvatelis
