/*
 * Finds the highest-scoring way to spell characters of given alphabets over binned key-down
 * evidence. The constructor turns the evidence into prefix sums over bins and turns each kind of
 * element and gap into per-length log priors; every other method is const and reads only these.
 * Best runs a forward dynamic programme over time, slot and Morse trie node, keeping back-pointers
 * to recover the path. Suffixes runs the same moves backward, and Uncertain joins the two to find
 * the best rival character per slot. ReadShape, ReadShapes and FreeScore build the slots and call
 * these in that order.
 */
#include "receiver/evidence_path_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "receiver/morse_table.h"

namespace korvatelis {

namespace {

// The constructor rounds a bin to whole ticks, so the real figure lies from 4 up to just under 8
// once a unit has at least 4 ticks.
constexpr double kBinsPerUnit = 4.0;  // finer than the keying's edges need, coarse enough to be quick
// Best's tables grow with slots times trie nodes times bins, which this bounds.
constexpr int kMostBins = 2000;       // a longer stretch is no group (a carrier, or noise)
// Element and gap lengths allowed, in units (hand keying stretches each by a third or so), the
// ideal length, and how far from it a length typically falls: hand keying's spread, the speed's
// error and a bin's rounding together. Wider spreads let noise bend the path too easily.
struct Timing {
  double shortest;
  double longest;
  double ideal;
  double spread;
};
// Each row is shortest, longest, ideal and spread, in units. At 5 bins per unit and weight 1, a
// dit takes 3 to 8 bins: 3 bins is 0.6 units, 2 spreads short, prior -2; 8 bins is 3 spreads long,
// prior -4.5.
constexpr Timing kDit{0.6, 1.6, 1.0, 0.2};
constexpr Timing kDah{2.0, 4.2, 3.0, 0.4};
constexpr Timing kElementGap{0.5, 1.9, 1.0, 0.2};
// Letter and word gaps overlap from 4.5 to 5.5 units; letterOrWordGap_ keeps the better prior
// there.
constexpr Timing kLetterGap{2.0, 5.5, 3.0, 0.5};
constexpr Timing kWordGap{4.5, 12.0, EvidencePathReader::kIdealWordGapUnits, 1.2};
// Marks an unreachable state; any finite score beats it in every comparison, and adding to it
// keeps it unreachable.
constexpr double kNone = -std::numeric_limits<double>::infinity();
// The spreads above suit hand keying within a fifth. A keyer's lengths stray less, and held closer
// they let less noise bend the path; a length's distance from its ideal weighs up to this much more
// (not more: the speed's error and the bins' rounding stay).
constexpr double kEvenSenderLengthWeight = 2.0;

}  // namespace

EvidencePathReader::EvidencePathReader(const std::vector<float>& keyDown, double unitTicks, double evenness,
                                       SilenceAround silence) {
  // A bin is a whole number of ticks, at least one: 10 ticks per unit give 2-tick bins and 5 bins
  // per unit, while 6 ticks per unit give 1-tick bins and 6 bins per unit.
  const int binTicks = std::max(1, static_cast<int>(std::floor(std::max(1.0, unitTicks) / kBinsPerUnit)));
  const double unit = std::max(1.0, unitTicks) / binTicks;
  // Evenness is clamped to 0..1, with a non-positive value counting as 0, so the weight runs from
  // 1 to kEvenSenderLengthWeight: evenness 0.5 gives 1.5.
  const double weight = 1.0 + (kEvenSenderLengthWeight - 1.0) * (evenness > 0.0 ? std::min(evenness, 1.0) : 0.0);
  binsPerUnit_ = unit;
  lengthWeight_ = weight;
  // Known silence goes from ticks to bins; a missing or NaN figure stays unknown and later costs
  // nothing, and a negative one counts as zero.
  const auto inBins = [binTicks](std::optional<double> ticks) -> std::optional<double> {
    if (!ticks || std::isnan(*ticks)) return std::nullopt;
    return std::max(0.0, *ticks) / binTicks;
  };
  silenceBeforeBins_ = inBins(silence.before);
  silenceAfterBins_ = inBins(silence.after);
  const auto lengths = [unit, weight](const Timing& timing) {
    return LengthsOf(timing.shortest, timing.longest, timing.ideal, timing.spread, unit, weight);
  };
  dit_ = lengths(kDit);
  dah_ = lengths(kDah);
  elementGap_ = lengths(kElementGap);
  letterGap_ = lengths(kLetterGap);
  wordGap_ = lengths(kWordGap);
  letterOrWordGap_ = EitherOf(letterGap_, wordGap_);
  // Bins round up, so a last partial bin holds the leftover ticks; sums_ has one entry more than
  // there are bins, so Evidence of any bin range is one subtraction.
  const std::size_t bins = (keyDown.size() + static_cast<std::size_t>(binTicks) - 1) / static_cast<std::size_t>(binTicks);
  sums_.assign(bins + 1, 0.0);
  // Tick i adds to bin i / binTicks, stored one entry on; the next loop turns the per-bin totals
  // into running sums.
  for (std::size_t i = 0; i < keyDown.size(); ++i) sums_[i / static_cast<std::size_t>(binTicks) + 1] += keyDown[i];
  for (std::size_t i = 1; i < sums_.size(); ++i) sums_[i] += sums_[i - 1];
}

EvidencePathReader::Lengths EvidencePathReader::LengthsOf(double shortestUnits, double longestUnits, double idealUnits,
                                                          double spreadUnits, double binsPerUnit, double weight) {
  Lengths lengths;
  // The shortest length rounds up and the longest rounds down, but at least one length is kept and
  // none is under one bin, so every move of a path advances time.
  lengths.shortest = std::max(1, static_cast<int>(std::ceil(shortestUnits * binsPerUnit)));
  const int longest = std::max(lengths.shortest, static_cast<int>(std::floor(longestUnits * binsPerUnit)));
  for (int length = lengths.shortest; length <= longest; ++length) {
    const double off = (length / binsPerUnit - idealUnits) / spreadUnits;
    // A Gaussian log-likelihood: zero at the ideal, falling with the square of the distance in
    // spreads, scaled by the weight.
    lengths.prior.push_back(-0.5 * weight * off * off);
  }
  return lengths;
}

EvidencePathReader::Lengths EvidencePathReader::EitherOf(const Lengths& a, const Lengths& b) {
  Lengths either;
  either.shortest = std::min(a.shortest, b.shortest);
  const int longest = std::max(a.Longest(), b.Longest());
  for (int length = either.shortest; length <= longest; ++length) {
    // A length in neither range keeps kNone, so no path takes it.
    double prior = kNone;
    if (length >= a.shortest && length <= a.Longest()) prior = std::max(prior, a.Prior(length));
    if (length >= b.shortest && length <= b.Longest()) prior = std::max(prior, b.Prior(length));
    either.prior.push_back(prior);
  }
  return either;
}

double EvidencePathReader::WordGapShortening(double bins) const {
  const double off = (bins / binsPerUnit_ - kWordGap.ideal) / kWordGap.spread;
  // Only a gap shorter than the ideal costs. At 5 bins per unit and weight 1, 25 bins (5 units) is
  // 1.67 spreads short and costs about 1.39, while 40 bins costs nothing.
  return off >= 0.0 ? 0.0 : -0.5 * lengthWeight_ * off * off;
}

double EvidencePathReader::LeadingSilence(int bin) const {
  // The silence before the first mark is the known silence plus the bins the path leaves unread
  // before `bin`; unknown silence costs nothing.
  return silenceBeforeBins_ ? WordGapShortening(*silenceBeforeBins_ + bin) : 0.0;
}

double EvidencePathReader::TrailingSilence(int bin) const {
  // Likewise after the last mark: the known silence plus the bins from `bin` to the end.
  const int bins = static_cast<int>(sums_.size()) - 1;
  return silenceAfterBins_ ? WordGapShortening(*silenceAfterBins_ + (bins - bin)) : 0.0;
}

std::vector<EvidencePathReader::Node> EvidencePathReader::Trie(std::string_view alphabet) {
  // Node 0 is the root, the empty code; a dit steps to child 0 and a dah to child 1. The node
  // where a symbol's code ends gets its character, so nodes left with '\0' are only prefixes of
  // longer codes.
  std::vector<Node> nodes(1);
  for (const MorseSymbol& symbol : MorseAlphabet()) {
    // An empty alphabet admits every symbol of the Morse table.
    if (!alphabet.empty() && alphabet.find(symbol.character) == std::string_view::npos) continue;
    int at = 0;
    for (const char element : symbol.code) {
      const int which = element == '-' ? 1 : 0;
      if (nodes[static_cast<std::size_t>(at)].child[which] < 0) {
        nodes[static_cast<std::size_t>(at)].child[which] = static_cast<int>(nodes.size());
        Node node;
        node.parent = at;
        nodes.push_back(node);
      }
      at = nodes[static_cast<std::size_t>(at)].child[which];
    }
    nodes[static_cast<std::size_t>(at)].character = symbol.character;
  }
  return nodes;
}

int EvidencePathReader::ShortestPath(const std::vector<Slot>& slots) const {
  int total = 0;
  bool first = true;
  for (const Slot& slot : slots) {
    // A repeating slot counts as no bins, so the total is a lower bound, because Best reads at
    // least one character in every slot.
    if (slot.repeats) continue;
    // Depth first through the trie, each node with the bins its code takes at the shortest.
    int shortest = std::numeric_limits<int>::max();
    std::vector<std::pair<int, int>> open{{0, 0}};
    while (!open.empty()) {
      const auto [node, length] = open.back();
      open.pop_back();
      const Node& at = slot.trie[static_cast<std::size_t>(node)];
      if (at.character != '\0') shortest = std::min(shortest, length);
      for (int which = 0; which < 2; ++which) {
        if (at.child[which] < 0) continue;
        // The first mark of a code has no element gap before it.
        const int element = (which == 0 ? dit_ : dah_).shortest + (node == 0 ? 0 : elementGap_.shortest);
        open.emplace_back(at.child[which], length + element);
      }
    }
    // A slot whose trie spells no character adds nothing.
    if (shortest == std::numeric_limits<int>::max()) continue;
    total += shortest;
    // The gap before a slot counts from the second counted slot on.
    if (!first) total += slot.wordGapBefore ? wordGap_.shortest : letterGap_.shortest;
    first = false;
  }
  return total;
}

std::optional<EvidencePathReader::Path> EvidencePathReader::Best(const std::vector<Slot>& slots,
                                                                 std::vector<Prefixes>* prefixes) const {
  const int bins = static_cast<int>(sums_.size()) - 1;
  // A stretch too short for the slots spells nothing: no need to search it (most readings of a run
  // of groups as more groups than it holds).
  if (bins <= 0 || bins > kMostBins || slots.empty() || ShortestPath(slots) > bins) return std::nullopt;
  const int positions = static_cast<int>(slots.size());
  const auto width = static_cast<std::size_t>(bins + 1);
  // Each slot's marked and spaced tables take its trie size times (bins + 1) cells.
  std::vector<Prefixes> at(static_cast<std::size_t>(positions));
  for (int p = 0; p < positions; ++p) {
    Prefixes& position = at[static_cast<std::size_t>(p)];
    const std::size_t cells = slots[static_cast<std::size_t>(p)].trie.size() * width;
    position.ready.assign(width, kNone);
    // readyFrom stays -1 where only the start reaches, and this ends the trace-back below.
    position.readyFrom.assign(width, -1);
    position.readyNode.assign(width, -1);
    position.readySlot.assign(width, -1);
    position.marked.assign(cells, kNone);
    position.markedFrom.assign(cells, -1);
    position.spaced.assign(cells, kNone);
    position.spacedFrom.assign(cells, -1);
  }
  // Any silence before the first character.
  for (int t = 0; t <= bins; ++t) at[0].ready[static_cast<std::size_t>(t)] = LeadingSilence(t);
  const int last = positions - 1;
  double best = kNone;
  int bestTime = -1;
  int bestNode = -1;
  // Time goes forward and every move adds at least one bin, so all states at t are final before
  // the moves out of t are tried; the order of slots and nodes within one t does not matter.
  for (int t = 0; t <= bins; ++t) {
    for (int p = 0; p < positions; ++p) {
      const Slot& slot = slots[static_cast<std::size_t>(p)];
      const std::vector<Node>& trie = slot.trie;
      Prefixes& position = at[static_cast<std::size_t>(p)];
      const auto mark = [&](int node, double score) {
        for (int which = 0; which < 2; ++which) {
          const int child = trie[static_cast<std::size_t>(node)].child[which];
          if (child < 0) continue;
          const Lengths& lengths = which == 0 ? dit_ : dah_;
          for (int d = lengths.shortest; d <= lengths.Longest() && t + d <= bins; ++d) {
            // A mark scores the evidence of its bins plus its length prior; gaps add only their
            // prior, so key-up bins score nothing.
            const double reached = score + Evidence(t, t + d) + lengths.Prior(d);
            const std::size_t cell = static_cast<std::size_t>(child) * width + static_cast<std::size_t>(t + d);
            // Only a strictly better score replaces a cell, so ties keep the first path found.
            if (reached > position.marked[cell]) {
              position.marked[cell] = reached;
              position.markedFrom[cell] = t;
            }
          }
        }
      };
      // A character ended at `t` in slot `p` with `score`: the next may start after a gap.
      const auto follow = [&](int next, int node, double score, const Lengths& gap) {
        Prefixes& following = at[static_cast<std::size_t>(next)];
        for (int d = gap.shortest; d <= gap.Longest() && t + d <= bins; ++d) {
          const double reached = score + gap.Prior(d);
          if (reached > following.ready[static_cast<std::size_t>(t + d)]) {
            following.ready[static_cast<std::size_t>(t + d)] = reached;
            following.readyFrom[static_cast<std::size_t>(t + d)] = t;
            following.readyNode[static_cast<std::size_t>(t + d)] = node;
            following.readySlot[static_cast<std::size_t>(t + d)] = p;
          }
        }
      };
      // A character starts from the root only where the gap before it, or the start, left this
      // slot ready.
      if (position.ready[static_cast<std::size_t>(t)] != kNone) mark(0, position.ready[static_cast<std::size_t>(t)]);
      for (std::size_t node = 1; node < trie.size(); ++node) {
        const std::size_t cell = node * width + static_cast<std::size_t>(t);
        if (position.spaced[cell] != kNone) mark(static_cast<int>(node), position.spaced[cell]);
        const double score = position.marked[cell];
        if (score == kNone) continue;
        // After a mark the character may go on from the same node, after an element gap.
        for (int d = elementGap_.shortest; d <= elementGap_.Longest() && t + d <= bins; ++d) {
          const std::size_t target = node * width + static_cast<std::size_t>(t + d);
          const double reached = score + elementGap_.Prior(d);
          if (reached > position.spaced[target]) {
            position.spaced[target] = reached;
            position.spacedFrom[target] = t;
          }
        }
        const char character = trie[node].character;
        if (character == '\0') continue;
        // Only a character of the last slot can end the path, and its score then pays for the
        // silence left after t.
        if (p == last && score + TrailingSilence(t) > best) {
          best = score + TrailingSilence(t);
          bestTime = t;
          bestNode = static_cast<int>(node);
        }
        // A repeating slot may read another character, after a letter gap or, with word gaps
        // inside, after either gap.
        if (slot.repeats) {
          follow(p, static_cast<int>(node), score, slot.wordGapsInside ? letterOrWordGap_ : letterGap_);
        }
        if (p + 1 < positions) {
          follow(p + 1, static_cast<int>(node), score, slots[static_cast<std::size_t>(p + 1)].wordGapBefore ? wordGap_ : letterGap_);
        }
      }
    }
  }
  // No character of the last slot was reached within the bins.
  if (bestNode < 0) return std::nullopt;
  Path path{best, {}, {}, {}};
  int p = last;
  int node = bestNode;
  int t = bestTime;
  // For each character, the trace-back climbs its marks to the root, then follows readyFrom to the
  // character before, until it meets the start's -1.
  while (true) {
    const std::vector<Node>& trie = slots[static_cast<std::size_t>(p)].trie;
    const Prefixes& position = at[static_cast<std::size_t>(p)];
    path.text.push_back(trie[static_cast<std::size_t>(node)].character);
    path.slots.push_back(p);
    path.evidence.push_back(0.0);
    // Back through the character's marks to where it started.
    while (true) {
      const int start = position.markedFrom[static_cast<std::size_t>(node) * width + static_cast<std::size_t>(t)];
      path.evidence.back() += Evidence(start, t);
      node = trie[static_cast<std::size_t>(node)].parent;
      t = start;
      if (node == 0) break;
      // Before the parent's next mark came an element gap; the gap started where the parent's mark
      // ended.
      t = position.spacedFrom[static_cast<std::size_t>(node) * width + static_cast<std::size_t>(t)];
    }
    // At the root, t is the character's first bin; readyFrom gives where the character before
    // ended, or -1 at the path's start.
    const int before = position.readyFrom[static_cast<std::size_t>(t)];
    if (before < 0) break;
    node = position.readyNode[static_cast<std::size_t>(t)];
    p = position.readySlot[static_cast<std::size_t>(t)];
    t = before;
  }
  // Characters were collected last first.
  std::reverse(path.text.begin(), path.text.end());
  std::reverse(path.slots.begin(), path.slots.end());
  std::reverse(path.evidence.begin(), path.evidence.end());
  // The tables go to the caller only when a path is found; Uncertain reads their marked cells.
  if (prefixes != nullptr) *prefixes = std::move(at);
  return path;
}

std::vector<std::vector<double>> EvidencePathReader::Suffixes(const std::vector<Slot>& slots) const {
  // The same moves as Best's, taken backwards in time: `ended` after a character, `ready` before
  // one, per node `marked` after a mark and `spaced` after an element gap. No move reaches further
  // ahead than the longest length, so all but `ended` keep only that many times, in a ring.
  const int bins = static_cast<int>(sums_.size()) - 1;
  const int positions = static_cast<int>(slots.size());
  const int last = positions - 1;
  // Every move reaches at most this many bins ahead, so with one more slot than the longest
  // length, writing time t overwrites t + ring, which no later step reads. At 5 bins per unit the
  // longest, a word gap, is 60 bins and ring is 61.
  const auto ring = static_cast<std::size_t>(std::max({dit_.Longest(), dah_.Longest(), elementGap_.Longest(),
                                                       letterGap_.Longest(), wordGap_.Longest(), letterOrWordGap_.Longest()})) + 1;
  const auto in = [ring](int t) { return static_cast<std::size_t>(t) % ring; };
  // ended keeps every time, because Uncertain joins it with the prefixes at each bin.
  std::vector<std::vector<double>> ended(static_cast<std::size_t>(positions),
                                         std::vector<double>(static_cast<std::size_t>(bins + 1), kNone));
  std::vector<std::vector<double>> ready(static_cast<std::size_t>(positions), std::vector<double>(ring, kNone));
  std::vector<std::vector<double>> marked(static_cast<std::size_t>(positions));
  std::vector<std::vector<double>> spaced(static_cast<std::size_t>(positions));
  for (int p = 0; p < positions; ++p) {
    const std::size_t cells = slots[static_cast<std::size_t>(p)].trie.size() * ring;
    marked[static_cast<std::size_t>(p)].assign(cells, kNone);
    spaced[static_cast<std::size_t>(p)].assign(cells, kNone);
  }
  // The best rest after a gap starting at t is the gap's prior plus the best start of the next
  // character; gaps reaching past the end are not tried.
  const auto afterGap = [&](const std::vector<double>& next, const Lengths& gap, int t) {
    double best = kNone;
    for (int d = gap.shortest; d <= gap.Longest() && t + d <= bins; ++d) {
      const double rest = next[in(t + d)];
      if (rest != kNone) best = std::max(best, gap.Prior(d) + rest);
    }
    return best;
  };
  // Runs t from the end back, so a state at t reads only states at later times, which are already
  // done.
  for (int t = bins; t >= 0; --t) {
    for (int p = last; p >= 0; --p) {
      const auto slotIndex = static_cast<std::size_t>(p);
      const Slot& slot = slots[slotIndex];
      const std::vector<Node>& trie = slot.trie;
      // A character in the last slot may end the path, paying for the silence after it; other
      // slots must go on.
      double end = p == last ? TrailingSilence(t) : kNone;
      if (slot.repeats) end = std::max(end, afterGap(ready[slotIndex], slot.wordGapsInside ? letterOrWordGap_ : letterGap_, t));
      if (p + 1 < positions) {
        end = std::max(end, afterGap(ready[slotIndex + 1], slots[slotIndex + 1].wordGapBefore ? wordGap_ : letterGap_, t));
      }
      ended[slotIndex][static_cast<std::size_t>(t)] = end;
      // A mark from node `node` starting at t, and the rest after it.
      const auto markFrom = [&](std::size_t node) {
        double best = kNone;
        for (int which = 0; which < 2; ++which) {
          const int child = trie[node].child[which];
          if (child < 0) continue;
          const Lengths& lengths = which == 0 ? dit_ : dah_;
          for (int d = lengths.shortest; d <= lengths.Longest() && t + d <= bins; ++d) {
            const double rest = marked[slotIndex][static_cast<std::size_t>(child) * ring + in(t + d)];
            if (rest != kNone) best = std::max(best, Evidence(t, t + d) + lengths.Prior(d) + rest);
          }
        }
        return best;
      };
      for (std::size_t node = trie.size(); node-- > 1;) {
        // At a node with a character, the character may end after this mark; either way it may
        // continue after an element gap.
        double afterMark = trie[node].character != '\0' ? end : kNone;
        for (int d = elementGap_.shortest; d <= elementGap_.Longest() && t + d <= bins; ++d) {
          const double rest = spaced[slotIndex][node * ring + in(t + d)];
          if (rest != kNone) afterMark = std::max(afterMark, elementGap_.Prior(d) + rest);
        }
        marked[slotIndex][node * ring + in(t)] = afterMark;
        // spaced holds the best rest from a next mark out of this node; ready, taken from the
        // root, is the best rest of a character starting at t.
        spaced[slotIndex][node * ring + in(t)] = markFrom(node);
      }
      ready[slotIndex][in(t)] = markFrom(0);
    }
  }
  return ended;
}

double EvidencePathReader::Evidence(int from, int to) const {
  return sums_[static_cast<std::size_t>(to)] - sums_[static_cast<std::size_t>(from)];
}

std::vector<EvidencePathReader::Slot> EvidencePathReader::ShapeSlots(const std::vector<GroupShape>& shapes,
                                                                     OtherText other) {
  std::vector<Slot> slots;
  // Other text before the groups is one repeating slot over the whole alphabet, first, with no
  // word gap before it; its characters stand only a letter gap apart.
  if (other == OtherText::Before) slots.push_back({Trie({}), true, false, false});
  for (const GroupShape shape : shapes) {
    for (int position = 0; position < GroupShapeLength(shape); ++position) {
      // Each character position gets a slot with that position's alphabet, and a shape's first
      // position has a word gap before it unless it is the very first slot. For example, shapes of
      // 3 and 2 characters with other text before give: any, then 3 slots with a word gap before
      // the first, then 2 slots with a word gap before the first.
      slots.push_back({Trie(GroupShapeAlphabetAt(shape, position)), false, false, position == 0 && !slots.empty()});
    }
  }
  // Other text after the groups stands a word gap after them, unless there are no groups.
  if (other == OtherText::After) slots.push_back({Trie({}), true, false, !slots.empty()});
  return slots;
}

std::vector<bool> EvidencePathReader::Uncertain(const std::vector<Slot>& slots, const Path& best,
                                               const std::vector<Prefixes>& prefixes, double margin) const {
  // No other character can score above the best path, so without a margin none is uncertain.
  if (margin <= 0.0) return std::vector<bool>(best.text.size(), false);
  // Suffixes is computed only when a margin asks for it; its bins match Best's tables, so width
  // equals their width.
  const std::vector<std::vector<double>> suffixes = Suffixes(slots);
  const std::size_t width = suffixes.front().size();
  std::vector<bool> uncertain;
  for (std::size_t c = 0; c < best.text.size(); ++c) {
    const auto slot = static_cast<std::size_t>(best.slots[c]);
    if (slots[slot].repeats) {
      uncertain.push_back(false);
      continue;
    }
    // Noise where no character was explains marks with this little evidence nearly as well.
    if (best.evidence[c] < margin) {
      uncertain.push_back(true);
      continue;
    }
    // The best path with another character in this slot: every path passes through the slot once,
    // so it is the best prefix ending in another character there, joined to the best rest.
    const std::vector<Node>& trie = slots[slot].trie;
    double other = kNone;
    for (std::size_t node = 1; node < trie.size(); ++node) {
      if (trie[node].character == '\0' || trie[node].character == best.text[c]) continue;
      // A rival must end its last mark at some t in this slot; the prefix to that end plus the
      // best rest after it gives the best path through it.
      for (std::size_t t = 0; t < width; ++t) {
        const double prefix = prefixes[slot].marked[node * width + t];
        const double rest = suffixes[slot][t];
        if (prefix != kNone && rest != kNone) other = std::max(other, prefix + rest);
      }
    }
    // A slot with no other character, or one that no path reaches, leaves the character certain.
    uncertain.push_back(other != kNone && best.score - other < margin);
  }
  return uncertain;
}

std::optional<GroupReading> EvidencePathReader::ReadShape(GroupShape shape, double least, double margin) const {
  const std::vector<Slot> slots = ShapeSlots({shape}, OtherText::None);
  std::vector<Prefixes> prefixes;
  const std::optional<Path> best = Best(slots, &prefixes);
  // least bounds the whole path's score, with priors and evidence together.
  if (!best || best->score < least) return std::nullopt;
  return GroupReading{best->text, Uncertain(slots, *best, prefixes, margin)};
}

std::optional<std::vector<GroupReading>> EvidencePathReader::ReadShapes(const std::vector<GroupShape>& shapes,
                                                                        OtherText other, double least,
                                                                        double margin) const {
  const std::vector<Slot> slots = ShapeSlots(shapes, other);
  std::vector<Prefixes> prefixes;
  const std::optional<Path> best = Best(slots, &prefixes);
  if (!best || best->score < least) return std::nullopt;
  const std::vector<bool> uncertain = Uncertain(slots, *best, prefixes, margin);
  std::vector<GroupReading> readings;
  for (std::size_t c = 0; c < best->text.size(); ++c) {
    const Slot& slot = slots[static_cast<std::size_t>(best->slots[c])];
    // A new reading starts at the first character and at each group's first position; a repeating
    // slot's characters share one slot, so the other text stays one reading.
    if (c == 0 || (slot.wordGapBefore && best->slots[c] != best->slots[c - 1])) readings.emplace_back();
    readings.back().text.push_back(best->text[c]);
    readings.back().uncertain.push_back(uncertain[c]);
  }
  return readings;
}

double EvidencePathReader::FreeScore(bool acrossWordGaps) const {
  // One repeating slot over the whole alphabet with nothing after it, so the path may end after
  // any of its characters; the result is kNone when no path fits.
  const std::optional<Path> best = Best({{Trie({}), true, acrossWordGaps, false}});
  return best ? best->score : kNone;
}

}  // namespace korvatelis
