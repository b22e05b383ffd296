#include "decoder/field_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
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

std::string FormatHexadecimal(double value) {
  const long long whole = RoundHalfEven(value);
  const auto bits = whole < 0 ? static_cast<std::uint64_t>(static_cast<std::uint32_t>(whole))
                              : static_cast<std::uint64_t>(whole);
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, bits, 16);
  std::string text(buffer, result.ptr);
  for (char& c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string FormatTwoDecimals(double value, std::string_view decimalSeparator) {
  if (!std::isfinite(value)) value = 0.0;
  char buffer[400];  // enough for the largest finite double in fixed notation
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  std::string text(buffer, result.ptr);
  const std::size_t point = text.find('.');
  if (point != std::string::npos) text.replace(point, 1, decimalSeparator);
  return text;
}

std::string FormatWholeNumber(double value) { return std::to_string(RoundHalfEven(value)); }

std::string FormatFieldValue(int field, double value, std::string_view decimalSeparator) {
  if (!IsFieldIndex(field)) return {};
  switch (FieldCatalogue[field].format) {
    case DisplayFormat::Hexadecimal:
      return FormatHexadecimal(value);
    case DisplayFormat::TwoDecimals:
      return FormatTwoDecimals(value, decimalSeparator);
    case DisplayFormat::WholeNumber:
      return FormatWholeNumber(value);
  }
  return {};
}

}  // namespace korvatelis
