#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "decoder/record_store.h"

namespace korvatelis {

inline constexpr std::size_t kRssiLineLength = 10;
inline constexpr std::size_t kFrameLineLength = 59;

// One line after normalisation: letters a-z turned to upper case, then every space removed (tabs and
// other characters stay). Lengths count characters as a person sees them: a UTF-8 character such as
// "µ" is one, and so is each byte that is not valid UTF-8. Only the first 59 characters are kept,
// since no longer line is telemetry; each non-ASCII character is kept as the byte 0x80, which can
// never be part of a number or of "S1". Its size is fixed, however long the line it was built from.
class NormalisedLine {
 public:
  static constexpr std::size_t kCapacity = kFrameLineLength;

  NormalisedLine() = default;
  explicit NormalisedLine(std::string_view rawLine);

  // Building a line piece by piece, for readers that see the raw line in pieces.
  // ASCII characters (bytes below 0x80): a space is dropped, a-z kept in upper case, any other kept
  // as it is.
  void AddAsciiCharacters(std::string_view ascii);
  // Any one character outside ASCII, or a byte that is not valid UTF-8.
  void AddOtherCharacter();
  void Clear() { length_ = 0; }

  // The length in characters; any line longer than kCapacity reports kCapacity + 1.
  std::size_t Length() const { return length_; }

  // Characters first..first+width-1 (1-based) of the kept characters, clipped to what is there.
  std::string_view Characters(int first, int width) const {
    const std::size_t kept = length_ < kCapacity ? length_ : kCapacity;
    if (first < 1 || width < 1 || static_cast<std::size_t>(first) > kept) return {};
    const std::size_t start = static_cast<std::size_t>(first) - 1;
    const std::size_t count = static_cast<std::size_t>(width) < kept - start ? static_cast<std::size_t>(width) : kept - start;
    return {characters_.data() + start, count};
  }

  // Same length and same kept characters.
  bool operator==(const NormalisedLine& other) const;

 private:
  std::array<char, kCapacity + 1> characters_{};  // one spare, see AddAsciiCharacters
  std::size_t length_ = 0;
};

enum class LineKind { Other, Rssi, Frame };

// What one line holds: a frame fills slots 0..14 of `values`, an RSSI reading fills slot 15.
struct DecodedLine {
  LineKind kind = LineKind::Other;
  TelemetryRecord values{};
};

// The kind of a normalised line. A 10-character line starting "S1" is an RSSI reading; a
// 59-character line is a frame whatever its characters (also when it starts "S1"); all others are
// nothing.
LineKind ClassifyLine(const NormalisedLine& line);

// The value of field 0..15 read from its characters in `line`, whatever the line's kind; an index
// outside gives 0.
double DecodeField(const NormalisedLine& line, int field);

// Classifies and decodes one normalised line. Odd characters in a field simply read as a shorter
// number or as 0.
DecodedLine DecodeNormalisedLine(const NormalisedLine& line);

// Normalises and decodes one line of text without its line end.
DecodedLine DecodeLine(std::string_view rawLine);

}  // namespace korvatelis
