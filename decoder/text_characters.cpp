/*
 * Measures one UTF-8 character from its lead byte, checking each continuation byte against the
 * range that lead allows; any failed test makes the lead a one-byte character. Bytes past the end
 * read as 0, which no continuation range holds.
 */
#include "decoder/text_characters.h"

namespace korvatelis {

namespace {
bool IsContinuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return byte >= low && byte <= high;
}
}  // namespace

std::size_t CharacterSize(std::string_view text, std::size_t pos) {
  const auto byteAt = [&](std::size_t offset) -> unsigned char {
    return pos + offset < text.size() ? static_cast<unsigned char>(text[pos + offset]) : 0;
  };
  const unsigned char lead = byteAt(0);
  if (lead < 0x80) return 1;
  // Ranges of the second byte exclude overlong forms, surrogates and values past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return IsContinuation(byteAt(1)) ? 2 : 1;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    // E0 9F 80 is size 1 and E0 A0 80 is size 3; a sequence cut off by the end of the text is size
    // 1.
    return IsContinuation(byteAt(1), low, high) && IsContinuation(byteAt(2)) ? 3 : 1;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return IsContinuation(byteAt(1), low, high) && IsContinuation(byteAt(2)) && IsContinuation(byteAt(3)) ? 4 : 1;
  }
  return 1;
}

}  // namespace korvatelis
