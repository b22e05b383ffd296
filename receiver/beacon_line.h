#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace korvatelis {

// One recovered line of beacon text: a frame (its groups separated by single blanks, as a person
// types them) or other text. `uncertain` holds the positions (0-based, ascending, into `text`) of
// the characters that were decided on weak evidence.
struct BeaconLine {
  std::string text;
  std::vector<std::size_t> uncertain;

  bool operator==(const BeaconLine&) const = default;
};

}  // namespace korvatelis
