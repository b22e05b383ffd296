#include "decoder/number_reading.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "decoder/text_characters.h"

namespace korvatelis {

namespace {

constexpr std::uint64_t kMaxUnsigned32 = std::numeric_limits<std::uint32_t>::max();

// The value of each byte as a hexadecimal digit (either case), or -1.
constexpr std::array<std::int8_t, 256> kHexDigitValues = [] {
  std::array<std::int8_t, 256> values{};
  for (int byte = 0; byte < 256; ++byte) {
    values[byte] = static_cast<std::int8_t>(byte >= '0' && byte <= '9'   ? byte - '0'
                                            : byte >= 'A' && byte <= 'F' ? byte - 'A' + 10
                                            : byte >= 'a' && byte <= 'f' ? byte - 'a' + 10
                                                                         : -1);
  }
  return values;
}();

int HexDigitValue(char c) { return kHexDigitValues[static_cast<unsigned char>(c)]; }

// Walks a text the way the leading-number reading sees it: blanks, tabs and line feeds do not exist.
class SkippingCursor {
 public:
  explicit SkippingCursor(std::string_view text) : text_(text) { SkipIgnored(); }

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void Advance() {
    ++pos_;
    SkipIgnored();
  }

 private:
  void SkipIgnored() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n')) ++pos_;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Digits in the given base after an "&H" or "&O" prefix; values beyond 32 bits read as 0.
double ReadPrefixedInteger(SkippingCursor& cursor, int base) {
  std::uint64_t value = 0;
  bool tooLarge = false;
  for (;;) {
    const int digit = HexDigitValue(cursor.Peek());
    if (digit < 0 || digit >= base) break;
    if (!tooLarge) {
      value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
      tooLarge = value > kMaxUnsigned32;
    }
    cursor.Advance();
  }
  return tooLarge ? 0.0 : static_cast<double>(value);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Appends the run of decimal digits at the cursor to `out`; returns how many there were.
std::size_t TakeDigits(SkippingCursor& cursor, std::string& out) {
  std::size_t count = 0;
  while (IsDigit(cursor.Peek())) {
    out += cursor.Peek();
    cursor.Advance();
    ++count;
  }
  return count;
}

double ReadDecimal(SkippingCursor& cursor) {
  std::string number;  // the accepted characters, in the form from_chars reads
  if (cursor.Peek() == '+' || cursor.Peek() == '-') {
    if (cursor.Peek() == '-') number += '-';
    cursor.Advance();
  }
  std::size_t mantissaDigits = TakeDigits(cursor, number);
  if (cursor.Peek() == '.') {
    number += '.';
    cursor.Advance();
    mantissaDigits += TakeDigits(cursor, number);
  }
  if (mantissaDigits == 0) return 0.0;

  const char marker = ToUpperAscii(cursor.Peek());
  if (marker == 'E' || marker == 'D') {
    // The exponent counts only when digits follow; otherwise the number ends before its letter.
    SkippingCursor lookahead = cursor;
    lookahead.Advance();
    std::string exponent = "e";
    if (lookahead.Peek() == '+' || lookahead.Peek() == '-') {
      exponent += lookahead.Peek();
      lookahead.Advance();
    }
    if (TakeDigits(lookahead, exponent) > 0) {
      number += exponent;
      cursor = lookahead;
    }
  }

  double value = 0.0;
  const char* first = number.data();
  if (number.front() == '-') ++first;  // from_chars rejects "-." forms less kindly; sign applied below
  const auto [end, error] = std::from_chars(first, number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return 0.0;
  if (number.front() == '-') value = -value;
  return value + 0.0;  // no negative zero: "-0" reads as plain 0
}

}  // namespace

namespace {

// Every shape of number; kept out of line so the common case above stays small.
[[gnu::noinline]] double ReadAnyNumber(std::string_view text) {
  SkippingCursor cursor(text);
  if (cursor.Peek() == '&') {
    SkippingCursor afterAmpersand = cursor;
    afterAmpersand.Advance();
    const char prefix = ToUpperAscii(afterAmpersand.Peek());
    if (prefix == 'H' || prefix == 'O') {
      afterAmpersand.Advance();
      return ReadPrefixedInteger(afterAmpersand, prefix == 'H' ? 16 : 8);
    }
    return 0.0;
  }
  return ReadDecimal(cursor);
}

}  // namespace

double ReadLeadingNumber(std::string_view text) {
  // Fifteen digits at most, so the double holds it exactly; "-0" reads as plain 0.
  if (const std::optional<std::int64_t> plain = ReadPlainWholeNumber(text)) return static_cast<double>(*plain) + 0.0;
  return ReadAnyNumber(text);
}

namespace {

// The leading run of hexadecimal digits, with no blanks skipped; -1 when it does not fit 32 bits.
std::int64_t ReadHexRun(std::string_view text) {
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) break;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > kMaxUnsigned32) return -1;
  }
  return static_cast<std::int64_t>(value);
}

bool StartsWithUpper(std::string_view text, char first, char second) {
  return text.size() >= 2 && ToUpperAscii(text[0]) == first && ToUpperAscii(text[1]) == second;
}

std::int32_t ToInt32OrZero(double value) {
  if (!std::isfinite(value)) return 0;
  const double rounded = std::nearbyint(value);
  if (rounded < std::numeric_limits<std::int32_t>::min() || rounded > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

std::int32_t ParseHex(std::string_view text) {
  if (StartsWithUpper(text, '&', 'H')) return ToInt32OrZero(ReadLeadingNumber(text));
  const std::int64_t value = ReadHexRun(StartsWithUpper(text, '0', 'X') ? text.substr(2) : text);
  // A run that fits 32 bits is a whole number already; only its range is left to check.
  return value < 0 || value > std::numeric_limits<std::int32_t>::max() ? 0 : static_cast<std::int32_t>(value);
}

}  // namespace korvatelis
