#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace korvatelis {

// Reads the longest leading part of `text` that forms a number and returns its value; never fails.
// - Decimal: optional sign, digits, optional '.' with more digits (the point is always '.'), optional
//   exponent 'E' or 'D' (either case) with optional sign and digits. An exponent without digits is
//   not part of the number ("1E" reads as 1).
// - "&H" followed by hexadecimal digits, "&O" followed by octal digits (prefix letters in either case).
// - Blanks, tabs and line feeds are skipped wherever they stand; reading stops at the first other
//   character that cannot continue the number.
// - No number at all reads as 0. So do a decimal value too large or too small for a double, and a
//   "&H"/"&O" value that does not fit in 32 bits.
// Examples: "0412" -> 412, "-123" -> -123, "12.5" -> 12.5, "04T2" -> 4, "T412" -> 0, "1E02" -> 100.
double ReadLeadingNumber(std::string_view text);

// The common shape of a field, read without the general machinery: an optional sign and 1 to 15
// decimal digits and nothing else (no blanks) gives its value, which is also what
// ReadLeadingNumber reads; any other text gives nothing. Defined here so that writers of many
// values can have it inlined.
inline std::optional<std::int64_t> ReadPlainWholeNumber(std::string_view text) {
  if constexpr (std::endian::native == std::endian::little) {
    if (text.size() == 4) {
      // Four characters, the width of a measurement, read at once without branches on the digits.
      std::uint32_t word;
      std::memcpy(&word, text.data(), sizeof word);
      const bool negative = text[0] == '-';
      if (negative || text[0] == '+') word = (word & ~std::uint32_t{0xFF}) | '0';  // the sign reads as a 0
      // Every byte in '0'..'9': adding 0x46 reaches 0x80 only from above '9', subtracting 0x30
      // wraps below '0'.
      if (((word + 0x46464646u) | (word - 0x30303030u)) & 0x80808080u) return std::nullopt;
      std::uint32_t digits = word - 0x30303030u;             // little-endian: first digit lowest
      digits = (digits * 10 + (digits >> 8)) & 0x00FF00FFu;  // two numbers of two digits
      const std::int64_t value = (digits * 100 + (digits >> 16)) & 0xFFFFu;
      return negative ? -value : value;
    }
  }
  std::size_t pos = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative || (!text.empty() && text[0] == '+')) pos = 1;
  if (pos == text.size() || text.size() - pos > 15) return std::nullopt;
  std::int64_t value = 0;
  for (; pos < text.size(); ++pos) {
    if (text[pos] < '0' || text[pos] > '9') return std::nullopt;
    value = value * 10 + (text[pos] - '0');
  }
  return negative ? -value : value;
}

// Reads a status word or RSSI value written in hexadecimal; never fails.
// - Text starting "0X" (either case): the leading hexadecimal digits after those two characters.
// - Text starting "&H" (either case): ReadLeadingNumber of the whole text.
// - Otherwise: the leading run of hexadecimal digits (0-9, A-F, either case); none reads as 0.
// A value that does not fit in a 32-bit signed integer gives 0.
// Examples: "7F" -> 127, "0X1A" -> 26, "&H1A" -> 26, "0001F4" -> 500, "ZZ" -> 0.
std::int32_t ParseHex(std::string_view text);

}  // namespace korvatelis
