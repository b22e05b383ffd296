#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "receiver/received_group.h"

namespace korvatelis {

// Reads a group straight from per-tick key-down evidence, with no hard decision inside it: the best
// path of marks (1 or 3 units) and gaps (1 unit inside a character, 3 between characters), each
// free to stretch as hand keying does, that spells characters of the allowed alphabets, found by
// dynamic programming over the ticks. A key-down tick counts its evidence, a key-up tick nothing.
class EvidencePathReader {
 public:
  EvidencePathReader(const std::vector<float>& keyDown, double unitTicks);

  // The best reading in `shape`, or nothing when no path spells the shape with a score of at least
  // `least`. A character is uncertain when the best path with another character in its place scores
  // within `margin`.
  std::optional<GroupReading> ReadShape(GroupShape shape, double least, double margin) const;
  // Score of the best path over any number of any characters.
  double FreeScore() const;

 private:
  struct Node {
    int child[2] = {-1, -1};  // after a dit, after a dah
    int parent = -1;
    char character = '\0';    // the character this code spells, when in the alphabet
  };
  struct Path {
    double score;
    std::string text;
  };
  static std::vector<Node> Trie(std::string_view alphabet);
  // The best path through one trie per character position (one trie repeating when `repeat`),
  // with character `excluded` not allowed at position `excludedAt`.
  std::optional<Path> Best(const std::vector<std::vector<Node>>& tries, bool repeat, int excludedAt, char excluded) const;

  std::vector<double> sums_;  // sums_[i]: evidence of bins [0, i)
  int dit_[2] = {1, 1};       // shortest and longest, in bins
  int dah_[2] = {3, 3};
  int elementGap_[2] = {1, 1};
  int letterGap_[2] = {3, 3};
};

}  // namespace korvatelis
