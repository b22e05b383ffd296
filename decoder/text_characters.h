#pragma once

#include <cstddef>
#include <string_view>

namespace korvatelis {

// Number of bytes of the character that starts at `pos` in UTF-8 `text` (pos < text.size()).
// A well-formed UTF-8 sequence is one character; every byte that does not start one is a character
// of its own, so any byte string has a defined length in characters.
std::size_t CharacterSize(std::string_view text, std::size_t pos);

}  // namespace korvatelis
