#include "receiver/evidence_path_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "receiver/morse_table.h"

namespace korvatelis {

namespace {

constexpr double kBinsPerUnit = 4.0;  // finer than the keying's edges need, coarse enough to be quick
constexpr int kMostBins = 2000;       // a longer stretch is no group (a carrier, or noise)
// Element and gap lengths allowed, in units: hand keying stretches each by a third or so.
constexpr double kDit[2] = {0.6, 1.6};
constexpr double kDah[2] = {2.0, 4.2};
constexpr double kElementGap[2] = {0.5, 1.9};
constexpr double kLetterGap[2] = {2.0, 5.5};
constexpr double kNone = -std::numeric_limits<double>::infinity();

}  // namespace

EvidencePathReader::EvidencePathReader(const std::vector<float>& keyDown, double unitTicks) {
  const int binTicks = std::max(1, static_cast<int>(std::floor(std::max(1.0, unitTicks) / kBinsPerUnit)));
  const double unit = std::max(1.0, unitTicks) / binTicks;
  const auto range = [unit](const double (&units)[2], int (&bins)[2]) {
    bins[0] = std::max(1, static_cast<int>(std::ceil(units[0] * unit)));
    bins[1] = std::max(bins[0], static_cast<int>(std::floor(units[1] * unit)));
  };
  range(kDit, dit_);
  range(kDah, dah_);
  range(kElementGap, elementGap_);
  range(kLetterGap, letterGap_);
  const std::size_t bins = (keyDown.size() + static_cast<std::size_t>(binTicks) - 1) / static_cast<std::size_t>(binTicks);
  sums_.assign(bins + 1, 0.0);
  for (std::size_t i = 0; i < keyDown.size(); ++i) sums_[i / static_cast<std::size_t>(binTicks) + 1] += keyDown[i];
  for (std::size_t i = 1; i < sums_.size(); ++i) sums_[i] += sums_[i - 1];
}

std::vector<EvidencePathReader::Node> EvidencePathReader::Trie(std::string_view alphabet) {
  std::vector<Node> nodes(1);
  for (const MorseSymbol& symbol : MorseAlphabet()) {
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

std::optional<EvidencePathReader::Path> EvidencePathReader::Best(const std::vector<std::vector<Node>>& tries, bool repeat,
                                                                 int excludedAt, char excluded) const {
  const int bins = static_cast<int>(sums_.size()) - 1;
  if (bins <= 0 || bins > kMostBins || tries.empty()) return std::nullopt;
  const int positions = static_cast<int>(tries.size());
  const auto width = static_cast<std::size_t>(bins + 1);
  // Per position: `ready` (a character may start: after the letter gap, or at the start), per node
  // `marked` (a mark just ended) and `spaced` (an element gap just ended), each with where it came from.
  struct Position {
    std::vector<double> ready;
    std::vector<int> readyFrom;      // time of the mark before the letter gap, -1 at the start
    std::vector<int> readyNode;      // node of the character before it
    std::vector<double> marked;      // node-major: [node * width + time]
    std::vector<int> markedFrom;     // time the mark started
    std::vector<double> spaced;
    std::vector<int> spacedFrom;     // time the gap started
  };
  std::vector<Position> at(static_cast<std::size_t>(positions));
  for (int p = 0; p < positions; ++p) {
    Position& position = at[static_cast<std::size_t>(p)];
    const std::size_t cells = tries[static_cast<std::size_t>(p)].size() * width;
    position.ready.assign(width, kNone);
    position.readyFrom.assign(width, -1);
    position.readyNode.assign(width, -1);
    position.marked.assign(cells, kNone);
    position.markedFrom.assign(cells, -1);
    position.spaced.assign(cells, kNone);
    position.spacedFrom.assign(cells, -1);
  }
  // Any silence before the first character.
  std::fill(at[0].ready.begin(), at[0].ready.end(), 0.0);
  const auto evidence = [this](int from, int to) { return sums_[static_cast<std::size_t>(to)] - sums_[static_cast<std::size_t>(from)]; };
  const int last = repeat ? 0 : positions - 1;
  double best = kNone;
  int bestTime = -1;
  int bestNode = -1;
  for (int t = 0; t <= bins; ++t) {
    for (int p = 0; p < positions; ++p) {
      const std::vector<Node>& trie = tries[static_cast<std::size_t>(p)];
      Position& position = at[static_cast<std::size_t>(p)];
      const auto mark = [&](int node, double score) {
        for (int which = 0; which < 2; ++which) {
          const int child = trie[static_cast<std::size_t>(node)].child[which];
          if (child < 0) continue;
          const int(&length)[2] = which == 0 ? dit_ : dah_;
          for (int d = length[0]; d <= length[1] && t + d <= bins; ++d) {
            const double reached = score + evidence(t, t + d);
            const std::size_t cell = static_cast<std::size_t>(child) * width + static_cast<std::size_t>(t + d);
            if (reached > position.marked[cell]) {
              position.marked[cell] = reached;
              position.markedFrom[cell] = t;
            }
          }
        }
      };
      if (position.ready[static_cast<std::size_t>(t)] != kNone) mark(0, position.ready[static_cast<std::size_t>(t)]);
      for (std::size_t node = 1; node < trie.size(); ++node) {
        const std::size_t cell = node * width + static_cast<std::size_t>(t);
        if (position.spaced[cell] != kNone) mark(static_cast<int>(node), position.spaced[cell]);
        const double score = position.marked[cell];
        if (score == kNone) continue;
        for (int d = elementGap_[0]; d <= elementGap_[1] && t + d <= bins; ++d) {
          const std::size_t target = node * width + static_cast<std::size_t>(t + d);
          if (score > position.spaced[target]) {
            position.spaced[target] = score;
            position.spacedFrom[target] = t;
          }
        }
        const char character = trie[node].character;
        if (character == '\0' || (p == excludedAt && character == excluded)) continue;
        if (p == last && score > best) {
          best = score;
          bestTime = t;
          bestNode = static_cast<int>(node);
        }
        const int next = repeat ? 0 : p + 1;
        if (next >= positions) continue;
        Position& following = at[static_cast<std::size_t>(next)];
        for (int d = letterGap_[0]; d <= letterGap_[1] && t + d <= bins; ++d) {
          if (score > following.ready[static_cast<std::size_t>(t + d)]) {
            following.ready[static_cast<std::size_t>(t + d)] = score;
            following.readyFrom[static_cast<std::size_t>(t + d)] = t;
            following.readyNode[static_cast<std::size_t>(t + d)] = static_cast<int>(node);
          }
        }
      }
    }
  }
  if (bestNode < 0) return std::nullopt;
  Path path{best, {}};
  int p = last;
  int node = bestNode;
  int t = bestTime;
  while (true) {
    const std::vector<Node>& trie = tries[static_cast<std::size_t>(p)];
    const Position& position = at[static_cast<std::size_t>(p)];
    path.text.push_back(trie[static_cast<std::size_t>(node)].character);
    // Back through the character's marks to where it started.
    while (true) {
      const int start = position.markedFrom[static_cast<std::size_t>(node) * width + static_cast<std::size_t>(t)];
      node = trie[static_cast<std::size_t>(node)].parent;
      t = start;
      if (node == 0) break;
      t = position.spacedFrom[static_cast<std::size_t>(node) * width + static_cast<std::size_t>(t)];
    }
    const int before = position.readyFrom[static_cast<std::size_t>(t)];
    if (before < 0) break;
    node = position.readyNode[static_cast<std::size_t>(t)];
    t = before;
    if (!repeat) --p;
  }
  std::reverse(path.text.begin(), path.text.end());
  return path;
}

std::optional<GroupReading> EvidencePathReader::ReadShape(GroupShape shape, double least, double margin) const {
  std::vector<std::vector<Node>> tries;
  for (int position = 0; position < GroupShapeLength(shape); ++position) tries.push_back(Trie(GroupShapeAlphabetAt(shape, position)));
  const std::optional<Path> best = Best(tries, false, -1, '\0');
  if (!best || best->score < least) return std::nullopt;
  GroupReading reading{best->text, {}};
  for (int position = 0; position < static_cast<int>(best->text.size()); ++position) {
    const std::optional<Path> other = Best(tries, false, position, best->text[static_cast<std::size_t>(position)]);
    reading.uncertain.push_back(other && best->score - other->score < margin);
  }
  return reading;
}

double EvidencePathReader::FreeScore() const {
  const std::optional<Path> best = Best({Trie({})}, true, -1, '\0');
  return best ? best->score : kNone;
}

}  // namespace korvatelis
