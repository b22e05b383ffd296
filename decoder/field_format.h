#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace korvatelis {

// A value rounded to a whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4). Values
// beyond the range of a 64-bit integer are clamped; NaN gives 0.
long long RoundHalfEven(double value);

// Upper-case hexadecimal digits without leading zeros ("1F4", "0"); a negative value is written as
// its 32-bit two's complement ("FFFFFFFF" for -1).
std::string FormatHexadecimal(double value);

// At least one digit before the separator, exactly two after it, a leading "-" for negative values:
// "4.12", "-1.50", "0.00". Non-finite values are written as "0.00".
std::string FormatTwoDecimals(double value, std::string_view decimalSeparator = ".");

// A whole number in decimal without a leading blank, halves to even ("2", "4", "-3").
std::string FormatWholeNumber(double value);

// The value of field 0..15 in that field's display format; an index outside gives an empty text.
std::string FormatFieldValue(int field, double value, std::string_view decimalSeparator = ".");

// Room that WriteFieldValue may need: the largest finite double in fixed notation with two decimals
// has 312 characters.
inline constexpr std::size_t kFieldValueRoom = 320;

// For writers of many values: the same text as FormatFieldValue with '.' as separator, written to
// `out`, which must have room for kFieldValueRoom characters. Returns the end of what was written.
char* WriteFieldValue(char* out, int field, double value);

// A whole number of hundredths written as a number with two decimals and '.' ("-0.18" for -18),
// to `out`, which must have room for 24 characters; returns the end of what was written. It is the
// text that FormatTwoDecimals gives for the double nearest hundredths / 100, whenever hundredths is
// below 10^14 in size.
// Defined here so that writers of many values can have it inlined.
inline char* WriteHundredths(char* out, std::int64_t hundredths) {
  // Signs and digit counts vary from value to value, so the common case (below 100.00 in size) is
  // written without branches, two digits at a time.
  static constexpr std::array<char, 200> kTwoDigits = [] {
    std::array<char, 200> digits{};
    for (int n = 0; n < 100; ++n) {
      digits[2 * n] = static_cast<char>('0' + n / 10);
      digits[2 * n + 1] = static_cast<char>('0' + n % 10);
    }
    return digits;
  }();
  const bool negative = hundredths < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(hundredths) : static_cast<std::uint64_t>(hundredths);
  *out = '-';
  out += negative;
  std::uint32_t cents;
  if (magnitude < 10'000) {
    const auto small = static_cast<std::uint32_t>(magnitude);
    const std::uint32_t whole = small / 100;
    cents = small - whole * 100;
    const bool oneDigit = whole < 10;
    std::memcpy(out, &kTwoDigits[2 * whole + oneDigit], 2);  // "07" is written from its '7'
    out += 2 - oneDigit;
  } else {
    out = std::to_chars(out, out + 24, magnitude / 100).ptr;
    cents = static_cast<std::uint32_t>(magnitude % 100);
  }
  out[0] = '.';
  std::memcpy(out + 1, &kTwoDigits[2 * cents], 2);
  return out + 3;
}

}  // namespace korvatelis
