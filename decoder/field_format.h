#pragma once

#include <cstddef>
#include <cstdint>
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
char* WriteHundredths(char* out, std::int64_t hundredths);

}  // namespace korvatelis
