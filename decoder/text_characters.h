#pragma once

#include <cstddef>
#include <string_view>

namespace korvatelis {

// Number of bytes of the character that starts at `pos` in UTF-8 `text` (pos < text.size()).
// A well-formed UTF-8 sequence is one character; every byte that does not start one is a character
// of its own, so any byte string has a defined length in characters.
std::size_t CharacterSize(std::string_view text, std::size_t pos);

// `c` with a-z made A-Z; every other byte as it is. ASCII only, so the result never depends on the
// user's locale.
constexpr char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// `text` without the UTF-8 byte order mark that editors such as Notepad put first; a mark anywhere
// else is text like any other.
constexpr std::string_view WithoutByteOrderMark(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  return text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text;
}

}  // namespace korvatelis
