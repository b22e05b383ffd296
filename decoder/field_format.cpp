#include "decoder/field_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "decoder/field_catalogue.h"

namespace korvatelis {

long long RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; anything at or above it does not fit.
  constexpr double kLimit = 9223372036854775808.0;
  if (value >= kLimit) return std::numeric_limits<long long>::max();
  if (value < -kLimit) return std::numeric_limits<long long>::min();
  const double whole = std::round(value);
  // std::round takes halves away from zero; step back to the even neighbour.
  if (std::fabs(whole - value) == 0.5 && std::fmod(whole, 2.0) != 0.0) {
    return static_cast<long long>(whole - std::copysign(1.0, value));
  }
  return static_cast<long long>(whole);
}

namespace {

template <typename Integer>
char* WriteInteger(char* out, Integer value, int base = 10) {
  return std::to_chars(out, out + 24, value, base).ptr;
}

// The value as a whole number: itself when it is one (as status words always are), else rounded.
long long WholeNumber(double value) {
  constexpr double kExactLimit = 9007199254740992.0;  // 2^53: every whole double below it is exact
  if (std::fabs(value) < kExactLimit) {
    const auto whole = static_cast<long long>(value);
    if (static_cast<double>(whole) == value) return whole;
  }
  return RoundHalfEven(value);
}

char* WriteHexadecimal(char* out, double value) {
  const long long whole = WholeNumber(value);
  const auto bits = whole < 0 ? static_cast<std::uint64_t>(static_cast<std::uint32_t>(whole))
                              : static_cast<std::uint64_t>(whole);
  char* const end = WriteInteger(out, bits, 16);
  for (char* c = out; c < end; ++c) {
    if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
  }
  return end;
}

// Almost every value shown with two decimals is a whole number of hundredths read from a field and
// divided by 100. When `value` is the double nearest to some h / 100, its exact binary value lies
// within half a unit in the last place of h / 100, far closer than the 0.005 that would change the
// second decimal, so h itself gives the digits that general rounding would give. Gives nullptr for
// any other value.
char* WriteExactHundredths(char* out, double value) {
  constexpr double kLargest = 1e12;  // hundredths stay well inside exact doubles
  if (!(std::fabs(value) < kLargest)) return nullptr;
  if (value == 0.0 && std::signbit(value)) return nullptr;  // general formatting writes "-0.00"
  const double scaled = value * 100.0;
  const auto hundredths = static_cast<std::int64_t>(scaled + std::copysign(0.5, scaled));
  if (static_cast<double>(hundredths) / 100.0 != value) return nullptr;
  return WriteHundredths(out, hundredths);
}

char* WriteTwoDecimals(char* out, double value) {
  if (!std::isfinite(value)) value = 0.0;
  if (char* const end = WriteExactHundredths(out, value)) return end;
  return std::to_chars(out, out + kFieldValueRoom, value, std::chars_format::fixed, 2).ptr;
}

// The text with its '.' (there is at most one) replaced by `decimalSeparator`.
std::string WithSeparator(const char* text, const char* end, std::string_view decimalSeparator) {
  std::string result(text, end);
  const std::size_t point = result.find('.');
  if (point != std::string::npos) result.replace(point, 1, decimalSeparator);
  return result;
}

}  // namespace

char* WriteFieldValue(char* out, int field, double value) {
  if (!IsFieldIndex(field)) return out;
  switch (FieldCatalogue[field].format) {
    case DisplayFormat::Hexadecimal:
      return WriteHexadecimal(out, value);
    case DisplayFormat::TwoDecimals:
      return WriteTwoDecimals(out, value);
    case DisplayFormat::WholeNumber:
      return WriteInteger(out, WholeNumber(value));
  }
  return out;
}

std::string FormatHexadecimal(double value) {
  char text[kFieldValueRoom];
  return {text, WriteHexadecimal(text, value)};
}

std::string FormatTwoDecimals(double value, std::string_view decimalSeparator) {
  char text[kFieldValueRoom];
  return WithSeparator(text, WriteTwoDecimals(text, value), decimalSeparator);
}

std::string FormatWholeNumber(double value) { return std::to_string(RoundHalfEven(value)); }

std::string FormatFieldValue(int field, double value, std::string_view decimalSeparator) {
  char text[kFieldValueRoom];
  return WithSeparator(text, WriteFieldValue(text, field, value), decimalSeparator);
}

}  // namespace korvatelis
