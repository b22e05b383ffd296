#pragma once

namespace korvatelis {

// The one definition of where a line of beacon text ends, shared by the window's input box and the
// command-line decoder so both see the same lines. A line ends at:
//   - CR LF (U+000D U+000A), taken together as one line end;
//   - LF (U+000A) or CR (U+000D) standing alone;
//   - U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR;
//   - U+FDD0 and U+FDD1, which a Qt text document uses to mark the start and end of a frame.
// These are exactly the characters after which the input box shows the following text on a new line
// (Qt's QTextCursor::insertText starts a new block at CR LF, LF, CR, U+2029, U+FDD0 and U+FDD1, and
// its layout breaks the line at U+2028). In UTF-8 the last four are E2 80 A8, E2 80 A9, EF B7 90 and
// EF B7 91. Every other character, form feed and vertical tab included, stays inside its line.
//
// The decoder's own DecodeTelemetryText is stricter: it is handed text whose lines are joined with
// CR LF and splits at CR LF only.

// True for every character that ends a line on its own (CR also begins the two-character CR LF).
constexpr bool EndsLine(char32_t character) {
  return character == U'\n' || character == U'\r' || character == U'\u2028' || character == U'\u2029' ||
         character == U'\uFDD0' || character == U'\uFDD1';
}

}  // namespace korvatelis
