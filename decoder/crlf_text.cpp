#include "decoder/crlf_text.h"

#include "decoder/line_ends.h"

namespace korvatelis {
namespace {

// The line end that starts at `pos` and its length in bytes, or 0 where none starts. Only CR, LF and
// the three-byte codes E2 80 A8/A9 and EF B7 90/91 can start one.
std::size_t LineEndAt(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(pos);
  if (first == '\r') return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
  if (first == '\n') return 1;
  if ((first != 0xE2 && first != 0xEF) || pos + 2 >= text.size()) return 0;
  if ((byte(pos + 1) & 0xC0) != 0x80 || (byte(pos + 2) & 0xC0) != 0x80) return 0;
  const char32_t character =
      (char32_t{first & 0x0Fu} << 12) | (char32_t{byte(pos + 1) & 0x3Fu} << 6) | char32_t{byte(pos + 2) & 0x3Fu};
  return EndsLine(character) ? 3 : 0;
}

}  // namespace

void WithCrLfLineEnds(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  std::size_t copiedUpTo = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t lineEnd = LineEndAt(text, pos);
    if (lineEnd == 0) {
      ++pos;
      continue;
    }
    out.append(text.substr(copiedUpTo, pos - copiedUpTo));
    out.append("\r\n");
    pos += lineEnd;
    copiedUpTo = pos;
  }
  out.append(text.substr(copiedUpTo));
}

}  // namespace korvatelis
