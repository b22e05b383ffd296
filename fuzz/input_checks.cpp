/*
 * Checks the decoder's promises against reference models written here without its code: line
 * splitting, normalisation and kinds, the record store, number reading, settings, the streaming
 * CSV writer and the conversion of box text to CR LF lines. Each Check function returns an empty
 * string when everything holds, or a description of the first broken promise. KORVATELIS_REQUIRE
 * returns that description from the enclosing function, so each helper using it returns
 * std::string and its caller passes on the first non-empty result. Many checks decode one text
 * several ways and require the same outcome.
 */
#include "fuzz/input_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <vector>

#include "decoder/crlf_text.h"
#include "decoder/csv_export.h"
#include "decoder/field_catalogue.h"
#include "decoder/field_format.h"
#include "decoder/line_decoder.h"
#include "decoder/line_splitter.h"
#include "decoder/number_reading.h"
#include "decoder/record_store.h"
#include "config/settings.h"
#include "decoder/telemetry_text.h"

// Returns a description of the broken promise, and where it is checked, from the enclosing check.
#define KORVATELIS_REQUIRE(condition, description)                                         \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      return std::string(description) + " [input_checks.cpp:" + std::to_string(__LINE__) + "]"; \
    }                                                                                      \
  } while (false)

namespace korvatelis::fuzz {

// An empty string means every promise held. Otherwise the description is printed to stderr before
// the trap stops the process, so a crash found by the fuzzer comes with its reason.
void TrapOnViolation(const std::string& violation) {
  if (violation.empty()) return;
  std::fprintf(stderr, "Broken promise: %s\n", violation.c_str());
  __builtin_trap();
}

namespace {

// ---------------------------------------------------------------------------------------------
// Reference helpers, written independently of the code under test.

bool IsBlankTabOrLineFeed(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLowerAscii(char c) { return c >= 'a' && c <= 'z'; }
char UpperAscii(char c) { return IsLowerAscii(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// Only the text is upper-cased, so upperPrefix must be written in upper case:
// StartsWithIgnoringCase("0x1", "0X") is true, but with the prefix "0x" it would be false.
bool StartsWithIgnoringCase(std::string_view text, std::string_view upperPrefix) {
  if (text.size() < upperPrefix.size()) return false;
  for (std::size_t i = 0; i < upperPrefix.size(); ++i) {
    if (UpperAscii(text[i]) != upperPrefix[i]) return false;
  }
  return true;
}

// The lines of a text cut at every "\r\n", as the input box decoder cuts it; "" has none.
std::vector<std::string_view> SplitAtCrLf(std::string_view text) {
  // The loop stops one byte short of the end so that text[i + 1] stays in range; a lone CR or LF
  // stays inside its line.
  std::vector<std::string_view> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < text.size();) {
    if (text[i] == '\r' && text[i + 1] == '\n') {
      lines.push_back(text.substr(start, i - start));
      i += 2;
      start = i;
    } else {
      ++i;
    }
  }
  // The remainder is always pushed, so "A\r\nB\r\n" gives "A", "B" and "", the same empty last
  // line the decoder reports.
  lines.push_back(text.substr(start));
  return lines;
}

// The lines of a text whose lines end at CR LF, CR or LF; "" has none and "A\n" has one.
std::vector<std::string_view> SplitLikeTextBox(std::string_view text) {
  // Unlike SplitAtCrLf, the remainder is pushed only when it is non-empty, so "A\n" gives one line
  // while "A\n\n" gives "A" and "".
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    lines.push_back(text.substr(start, i - start));
    // A CR directly followed by LF is one line end; any other CR or LF is one on its own, so
    // "A\r\r\nB" gives "A", "" and "B".
    i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    start = i;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The lines of a text as the input box shows them: a line ends at CR LF, CR, LF, U+2028, U+2029,
// U+FDD0 or U+FDD1 (in UTF-8 E2 80 A8, E2 80 A9, EF B7 90, EF B7 91; as E2 and EF never continue a
// character, those bytes are that character wherever they stand). "" has none and "A\n" has one.
std::vector<std::string_view> SplitLikeInputBox(std::string_view text) {
  constexpr std::string_view kLongEnds[] = {"\xE2\x80\xA8", "\xE2\x80\xA9", "\xEF\xB7\x90", "\xEF\xB7\x91"};
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    // endLength 0 means no line end starts at i; otherwise it is the number of bytes to skip.
    std::size_t endLength = 0;
    if (text[i] == '\r') {
      endLength = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    } else if (text[i] == '\n') {
      endLength = 1;
    } else {
      // The four long ends differ in their last byte, so at most one of them matches at i.
      for (const std::string_view end : kLongEnds) {
        if (text.substr(i).starts_with(end)) endLength = end.size();
      }
    }
    if (endLength == 0) {
      ++i;
      continue;
    }
    lines.push_back(text.substr(start, i - start));
    i += endLength;
    start = i;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

template <typename Lines>
std::string JoinWithEnding(const Lines& lines, std::string_view ending) {
  // Every line, the last included, gets the ending, so the joined text ends with a line end unless
  // there are no lines.
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += ending;
  }
  return text;
}

std::string Quoted(std::string_view text) {
  // Printable ASCII other than quote and backslash is copied; every other byte becomes \xHH, so
  // "a\"\n" shows as "a\x22\x0A" and a description stays one printable line whatever the input
  // holds.
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out + "\"";
}

std::string Number(double value) {
  std::ostringstream out;
  // Seventeen significant digits tell any two distinct doubles apart in a description.
  out.precision(17);
  out << value;
  return out.str();
}

// A cut position taken from the input itself, so the fuzzer steers it along with the bytes.
std::size_t CutFromBytes(std::string_view bytes) {
  // The result lies in 0..size, so it can serve directly as a cut of bytes: nine bytes ending in
  // 0x02 give 2 * 131 % 10 = 2.
  if (bytes.empty()) return 0;
  return static_cast<unsigned char>(bytes.back()) * 131u % (bytes.size() + 1);
}

// ---------------------------------------------------------------------------------------------
// DecodeTelemetryText

// A value no field of any line can read as (four characters over 100 stay far below it), so a
// record still holding it was never written.
constexpr double kUntouched = 1e300;
constexpr int kLast = RecordTable::kLastRecord;

std::unique_ptr<RecordStore> StoreFilledWith(double value) {
  // Every slot of both tables is set through SetValue, so a later read that still gives value
  // shows a slot that no decode wrote.
  auto store = std::make_unique<RecordStore>();
  for (int record = 1; record <= kLast; ++record) {
    for (int slot = 0; slot < kFieldCount; ++slot) {
      store->FrameTable.SetValue(record, slot, value);
      store->RssiTable.SetValue(record, slot, value);
    }
  }
  return store;
}

bool IsWholeNumberWithin(double value, double low, double high) {
  // NaN and infinities fail isfinite before the comparisons; the trunc test rejects fractions such
  // as 2.5.
  return std::isfinite(value) && value == std::trunc(value) && value >= low && value <= high;
}

// What the observer reported for one line, copied out during the decode along with a second
// decoding of that line, so that every check can run after the decode ends. length is the
// normalised length and may reach one past the capacity.
struct SeenLine {
  std::size_t index;
  LineKind kind;
  std::size_t length;
  std::string kept;  // the kept characters, at most NormalisedLine::kCapacity
  DecodedLine decoded;
};

// The line's normalisation and kind against a model written from its description.
std::string CheckSeenLine(const SeenLine& line, std::string_view raw) {
  // kCapacity + 1 stands for any longer line: both the length check and the model's fewest and
  // most are clamped to it.
  constexpr std::size_t kCapacity = NormalisedLine::kCapacity;
  // Described only when a promise is broken: building the text for every line would slow fuzzing.
  const auto where = [&] { return "line " + std::to_string(line.index) + " " + Quoted(raw) + ": "; };

  KORVATELIS_REQUIRE(line.length <= kCapacity + 1, where() + "length past the capacity");
  KORVATELIS_REQUIRE(line.kept.size() == std::min(line.length, kCapacity), where() + "kept characters do not match the length");

  // The model is the raw ASCII without spaces, upper-cased, plus a count of non-ASCII bytes, whose
  // characters the kept text can show only as 0x80.
  std::string asciiUpper;  // the raw line's ASCII characters, spaces removed and upper-cased
  std::size_t nonAsciiBytes = 0;
  for (const char c : raw) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ++nonAsciiBytes;
    } else if (c != ' ') {
      asciiUpper += UpperAscii(c);
    }
  }
  // Each character other than ASCII takes one to four bytes.
  const std::size_t fewest = std::min(asciiUpper.size() + (nonAsciiBytes + 3) / 4, kCapacity + 1);
  const std::size_t most = std::min(asciiUpper.size() + nonAsciiBytes, kCapacity + 1);
  KORVATELIS_REQUIRE(line.length >= fewest && line.length <= most,
                     where() + "length " + std::to_string(line.length) + " outside " + std::to_string(fewest) + ".." +
                         std::to_string(most));

  std::string keptAscii;
  for (const char c : line.kept) {
    KORVATELIS_REQUIRE(c != ' ', where() + "a space survived normalisation");
    KORVATELIS_REQUIRE(!IsLowerAscii(c), where() + "a lower-case letter survived normalisation");
    const auto byte = static_cast<unsigned char>(c);
    // A non-ASCII character must be kept as the single byte 0x80, which keptAscii then leaves out.
    KORVATELIS_REQUIRE(byte < 0x80 || byte == 0x80, where() + "a non-ASCII character kept as something other than 0x80");
    if (byte < 0x80) keptAscii += c;
  }
  // Only a line that fits keeps all of its ASCII; a longer line loses whatever lies past the
  // capacity.
  if (line.length <= kCapacity) {
    KORVATELIS_REQUIRE(keptAscii == asciiUpper, where() + "kept ASCII characters " + Quoted(keptAscii) + ", expected " +
                                                    Quoted(asciiUpper));
  }
  // Without non-ASCII bytes, each kept byte is one raw character, so kept is exactly the first
  // kCapacity bytes of the model.
  if (nonAsciiBytes == 0) {
    KORVATELIS_REQUIRE(line.kept == std::string_view(asciiUpper).substr(0, kCapacity), where() + "wrong kept characters");
  }

  // The expected kind rests only on the normalised length and, for RSSI, on the first two kept
  // characters "S1"; RSSI is tested before frame.
  const bool rssiShape = line.length == kRssiLineLength && line.kept.starts_with("S1");
  const bool frameShape = line.length == kFrameLineLength;
  const LineKind expected = rssiShape ? LineKind::Rssi : frameShape ? LineKind::Frame : LineKind::Other;
  KORVATELIS_REQUIRE(line.kind == expected, where() + "wrong line kind");
  // The observer's kind and a second DecodeNormalisedLine of the same line must agree.
  KORVATELIS_REQUIRE(line.decoded.kind == line.kind, where() + "decoding the line again gives another kind");

  const TelemetryRecord& values = line.decoded.values;
  // Every slot of every line must be finite, whatever its kind.
  for (int slot = 0; slot < kFieldCount; ++slot) {
    KORVATELIS_REQUIRE(std::isfinite(values[slot]), where() + "slot " + std::to_string(slot) + " is not finite");
  }
  // A frame's status in slot 0 must be a 32-bit whole number, its slot 14 a single digit's value,
  // and its RSSI slot 0.
  if (line.kind == LineKind::Frame) {
    KORVATELIS_REQUIRE(IsWholeNumberWithin(values[0], INT32_MIN, INT32_MAX), where() + "status is not a 32-bit whole number");
    KORVATELIS_REQUIRE(IsWholeNumberWithin(values[14], 0, 9), where() + "operation mode " + Number(values[14]) +
                                                                   " is not one digit's value");
    KORVATELIS_REQUIRE(values[kRssiField] == 0, where() + "a frame filled the RSSI slot");
  } else {
    // A line that is not a frame leaves all frame slots at 0; the RSSI slot may hold 0..255 on an
    // RSSI line, and a line of kind Other must leave it at 0 as well.
    for (int slot = 0; slot < kFrameFieldCount; ++slot) {
      KORVATELIS_REQUIRE(values[slot] == 0, where() + "a line that is no frame filled frame slot " + std::to_string(slot));
    }
    const double low = 0;
    const double high = line.kind == LineKind::Rssi ? 255 : 0;  // two hexadecimal characters at most
    KORVATELIS_REQUIRE(IsWholeNumberWithin(values[kRssiField], low, high), where() + "RSSI slot " + Number(values[kRssiField]) +
                                                                           " out of range");
  }
  return {};
}

// Slots `first`..`last` of records 1..records of two tables are equal.
std::string CompareRecords(const RecordTable& actual, int actualFirstRecord, const RecordTable& expected, int records,
                           int firstSlot, int lastSlot, std::string_view what) {
  // Expected record r is held against actual record actualFirstRecord + r - 1, so one table can be
  // compared with a later stretch of another: actualFirstRecord 4 with records 3 compares actual
  // records 4..6 with expected records 1..3. The walk stops at the first actual record past 100,
  // because none is stored there.
  for (int record = 1; record <= records; ++record) {
    const int actualRecord = actualFirstRecord + record - 1;
    if (!RecordTable::Holds(actualRecord)) break;
    for (int slot = firstSlot; slot <= lastSlot; ++slot) {
      KORVATELIS_REQUIRE(actual.Value(actualRecord, slot) == expected.Value(record, slot),
                         std::string(what) + ": record " + std::to_string(actualRecord) + " slot " + std::to_string(slot) +
                             " is " + Number(actual.Value(actualRecord, slot)) + ", expected " +
                             Number(expected.Value(record, slot)));
    }
  }
  return {};
}

std::string CheckCutAtLineEnd(std::string_view text, const RecordStore& whole) {
  // Decoding the text before and after one CR LF separately must give counts that add up to the
  // whole's. The records must also equal the whole's, with those after the cut shifted by the
  // first part's count. CutFromBytes picks the cut among all CR LF positions.
  std::vector<std::size_t> lineEnds;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\r' && text[i + 1] == '\n') lineEnds.push_back(i);
  }
  // A text without CR LF is one line and has nothing to cut.
  if (lineEnds.empty()) return {};
  const std::size_t cut = lineEnds[CutFromBytes(text) % lineEnds.size()];
  auto before = std::make_unique<RecordStore>();
  auto after = std::make_unique<RecordStore>();
  // substr(0, cut) drops the CR and cut + 2 skips the LF, so the lines of the two parts are
  // exactly the lines of the whole.
  DecodeTelemetryText(*before, text.substr(0, cut));
  DecodeTelemetryText(*after, text.substr(cut + 2));
  KORVATELIS_REQUIRE(before->FrameCount + after->FrameCount == whole.FrameCount,
                     "frame counts of the two parts do not add up, cut at byte " + std::to_string(cut));
  KORVATELIS_REQUIRE(before->RssiCount + after->RssiCount == whole.RssiCount,
                     "RSSI counts of the two parts do not add up, cut at byte " + std::to_string(cut));
  std::string problem = CompareRecords(whole.FrameTable, 1, before->FrameTable, WalkableRecords(before->FrameCount), 0,
                                       kFrameFieldCount - 1, "frames before the cut");
  if (problem.empty()) {
    // When the first part already holds 100 or more frames, the start lies past 100 and
    // CompareRecords stops at once.
    problem = CompareRecords(whole.FrameTable, before->FrameCount + 1, after->FrameTable,
                             WalkableRecords(after->FrameCount), 0, kFrameFieldCount - 1, "frames after the cut");
  }
  if (problem.empty()) {
    problem = CompareRecords(whole.RssiTable, 1, before->RssiTable, WalkableRecords(before->RssiCount), kRssiField,
                             kRssiField, "RSSI readings before the cut");
  }
  if (problem.empty()) {
    problem = CompareRecords(whole.RssiTable, before->RssiCount + 1, after->RssiTable, WalkableRecords(after->RssiCount),
                             kRssiField, kRssiField, "RSSI readings after the cut");
  }
  return problem;
}

}  // namespace

std::string CheckTelemetryText(std::string_view text) {
  // Old records and odd counts from an earlier decode, which the decode must reset or leave alone.
  auto store = StoreFilledWith(kUntouched);
  // Both 12345 and -7 must be replaced by fresh counts starting from 0.
  store->FrameCount = 12345;
  store->RssiCount = -7;

  std::vector<SeenLine> seen;
  // The observer keeps a copy of each line and decodes it a second time, so that CheckSeenLine can
  // compare both results.
  DecodeTelemetryText(*store, text, [&](std::size_t index, const NormalisedLine& line, LineKind kind) {
    seen.push_back({index, kind, line.Length(), std::string(line.Characters(1, static_cast<int>(NormalisedLine::kCapacity))),
                    DecodeNormalisedLine(line)});
  });

  KORVATELIS_REQUIRE(store->FrameCount >= 0 && store->RssiCount >= 0, "a count is negative");
  // The reference split must see as many lines, including the empty one after a last CR LF.
  const std::vector<std::string_view> raw = SplitAtCrLf(text);
  KORVATELIS_REQUIRE(seen.size() == raw.size(),
                     "the observer saw " + std::to_string(seen.size()) + " lines, the text has " + std::to_string(raw.size()));

  int frames = 0;
  int readings = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const SeenLine& line = seen[i];
    KORVATELIS_REQUIRE(line.index == i, "line indices do not run 0, 1, 2, ...");
    if (std::string problem = CheckSeenLine(line, raw[i]); !problem.empty()) return problem;

    const auto where = [i] { return "line " + std::to_string(i) + ": "; };
    // ++frames runs only for frame lines: every frame is counted, but only the first 100 are
    // looked for in the table.
    if (line.kind == LineKind::Frame && ++frames <= kLast) {
      for (int slot = 0; slot < kFrameFieldCount; ++slot) {
        KORVATELIS_REQUIRE(store->FrameTable.Value(frames, slot) == line.decoded.values[slot],
                           where() + "frame record " + std::to_string(frames) + " slot " + std::to_string(slot) +
                               " does not hold the line's value");
      }
      // A frame writes only frame slots, so its record's RSSI slot keeps the fill value.
      KORVATELIS_REQUIRE(store->FrameTable.Value(frames, kRssiField) == kUntouched, where() + "a frame wrote slot 15");
    }
    if (line.kind == LineKind::Rssi && ++readings <= kLast) {
      KORVATELIS_REQUIRE(store->RssiTable.Value(readings, kRssiField) == line.decoded.values[kRssiField],
                         where() + "RSSI record " + std::to_string(readings) + " does not hold the line's value");
      for (int slot = 0; slot < kFrameFieldCount; ++slot) {
        // An RSSI line writes only its own slot, so every frame slot of its record keeps the fill
        // value.
        KORVATELIS_REQUIRE(store->RssiTable.Value(readings, slot) == kUntouched,
                           where() + "an RSSI line wrote slot " + std::to_string(slot));
      }
    }
  }
  // Each count must match the lines of its kind, also beyond 100.
  KORVATELIS_REQUIRE(store->FrameCount == frames, "FrameCount " + std::to_string(store->FrameCount) + ", frame lines " +
                                                      std::to_string(frames));
  KORVATELIS_REQUIRE(store->RssiCount == readings, "RssiCount " + std::to_string(store->RssiCount) + ", RSSI lines " +
                                                       std::to_string(readings));

  // A decode never clears records, so every record past the counted ones must still hold the fill
  // value in all slots.
  for (int record = WalkableRecords(frames) + 1; record <= kLast; ++record) {
    for (int slot = 0; slot < kFieldCount; ++slot) {
      KORVATELIS_REQUIRE(store->FrameTable.Value(record, slot) == kUntouched,
                         "frame record " + std::to_string(record) + " past the count was written");
    }
  }
  for (int record = WalkableRecords(readings) + 1; record <= kLast; ++record) {
    for (int slot = 0; slot < kFieldCount; ++slot) {
      KORVATELIS_REQUIRE(store->RssiTable.Value(record, slot) == kUntouched,
                         "RSSI record " + std::to_string(record) + " past the count was written");
    }
  }

  // The same text again over its own result changes nothing at all.
  auto again = std::make_unique<RecordStore>(*store);
  // The copy starts with the counts and records left by the first decode. Decoding again resets
  // the counts and rewrites the same values into the same records, so all 100 records must match
  // in every slot.
  DecodeTelemetryText(*again, text);
  KORVATELIS_REQUIRE(again->FrameCount == store->FrameCount && again->RssiCount == store->RssiCount,
                     "a second decode gives other counts");
  if (std::string problem = CompareRecords(again->FrameTable, 1, store->FrameTable, kLast, 0, kFieldCount - 1,
                                           "second decode, frames");
      !problem.empty()) {
    return problem;
  }
  if (std::string problem = CompareRecords(again->RssiTable, 1, store->RssiTable, kLast, 0, kFieldCount - 1,
                                           "second decode, RSSI");
      !problem.empty()) {
    return problem;
  }

  // A fresh store gets the same counted records: nothing depends on what the store held.
  auto fresh = std::make_unique<RecordStore>();
  // A zero-filled store is held against the first store only in records within the counts and only
  // in the slots each kind writes. Elsewhere one store holds 0 and the other the fill value.
  DecodeTelemetryText(*fresh, text);
  KORVATELIS_REQUIRE(fresh->FrameCount == frames && fresh->RssiCount == readings, "a fresh store gets other counts");
  if (std::string problem = CompareRecords(fresh->FrameTable, 1, store->FrameTable, WalkableRecords(frames), 0,
                                           kFrameFieldCount - 1, "fresh store, frames");
      !problem.empty()) {
    return problem;
  }
  if (std::string problem = CompareRecords(fresh->RssiTable, 1, store->RssiTable, WalkableRecords(readings), kRssiField,
                                           kRssiField, "fresh store, RSSI");
      !problem.empty()) {
    return problem;
  }

  // The cut check uses the fresh store as the result for the whole text.
  return CheckCutAtLineEnd(text, *fresh);
}

// ---------------------------------------------------------------------------------------------
// ReadLeadingNumber and ParseHex

namespace {

std::int32_t Int32OrZero(double value) {
  // The negated range test also sends NaN to 0; values in range are truncated toward zero, so -2.7
  // gives -2.
  if (!(value >= INT32_MIN && value <= INT32_MAX)) return 0;
  return static_cast<std::int32_t>(value);
}

// Any double, NaN and infinities included, in every field's display format: a number of the
// format's shape, and whole numbers rounded to the nearest, halves to even.
std::string CheckDisplayFormats(double value) {
  const auto shown = [value] { return "value " + Number(value) + ": "; };
  // Each field's text must not be empty and may hold only digits, the point, the minus sign and
  // upper-case hexadecimal letters.
  for (int field = 0; field < kFieldCount; ++field) {
    const std::string text = FormatFieldValue(field, value);
    KORVATELIS_REQUIRE(!text.empty() && text.find_first_not_of("-.0123456789ABCDEF") == std::string::npos,
                       shown() + "field " + std::to_string(field) + " shows " + Quoted(text));
    if (FieldCatalogue[field].format == DisplayFormat::TwoDecimals) {
      const std::size_t point = text.find('.');
      // Two decimals need at least one character before the point and exactly two digits after it:
      // "-0.50" passes, while ".50" and "1.5" do not.
      KORVATELIS_REQUIRE(point != std::string::npos && point > 0 && point + 3 == text.size() &&
                             text.find_first_not_of("0123456789", point + 1) == std::string::npos,
                         shown() + "two decimals shown as " + Quoted(text));
    }
  }
  // Well inside the range of long long, where every whole double converts exactly.
  if (std::isfinite(value) && std::fabs(value) < 0x1p62) {
    const long long rounded = RoundHalfEven(value);
    const double distance = std::fabs(static_cast<double>(rounded) - value);
    // Half to even: 2.5 must round to 2, 3.5 to 4 and -2.5 to -2; any value nearer than 0.5 must
    // round to its nearest whole number.
    KORVATELIS_REQUIRE(distance < 0.5 || (distance == 0.5 && rounded % 2 == 0),
                       shown() + "rounds to " + std::to_string(rounded));
  }
  return {};
}

std::string WithZ(std::string_view text, std::size_t cut) {
  // WithZ("12", 1) gives "1Z2"; a cut at the end appends the Z.
  std::string result(text.substr(0, cut));
  result += 'Z';
  result += text.substr(cut);
  return result;
}

}  // namespace

std::string CheckNumberReading(std::string_view text) {
  const auto shown = [text] { return Quoted(text); };
  // Each reader is called twice on the same text; a second result that differs shows hidden state.
  const double value = ReadLeadingNumber(text);
  KORVATELIS_REQUIRE(std::isfinite(value), "ReadLeadingNumber(" + shown() + ") is not finite");
  const std::int32_t hex = ParseHex(text);
  KORVATELIS_REQUIRE(ParseHex(text) == hex, "ParseHex(" + shown() + ") differs between two calls");
  KORVATELIS_REQUIRE(ReadLeadingNumber(text) == value, "ReadLeadingNumber(" + shown() + ") differs between two calls");

  // Taking the first eight bytes as a double lets the fuzzer reach any bit pattern in the display
  // formats, NaN and infinities included.
  if (text.size() >= sizeof(double)) {
    double raw = 0;
    std::memcpy(&raw, text.data(), sizeof raw);
    if (std::string problem = CheckDisplayFormats(raw); !problem.empty()) return problem;
  }
  if (std::string problem = CheckDisplayFormats(value); !problem.empty()) return problem;

  // Blanks, tabs and line feeds do not exist for the leading-number reading.
  std::string withoutBlanks(text);
  std::erase_if(withoutBlanks, IsBlankTabOrLineFeed);
  KORVATELIS_REQUIRE(ReadLeadingNumber(withoutBlanks) == value,
                     "ReadLeadingNumber(" + shown() + ") is " + Number(value) + " but without its blanks " +
                         Number(ReadLeadingNumber(withoutBlanks)));

  // 'Z' can continue no number, so nothing after it counts, and neither does it.
  std::vector<std::size_t> cuts{text.size(), text.size() / 2, CutFromBytes(text)};
  // The cuts are the whole length (the Z appended at the end), half the length, one cut taken from
  // the input, and every position in texts of up to 64 bytes; a repeated cut only repeats a check.
  if (text.size() <= 64) {
    for (std::size_t cut = 0; cut < text.size(); ++cut) cuts.push_back(cut);
  }
  for (const std::size_t cut : cuts) {
    const std::string_view before = text.substr(0, cut);
    const std::string cutByZ = WithZ(text, cut);
    KORVATELIS_REQUIRE(ReadLeadingNumber(cutByZ) == ReadLeadingNumber(before),
                       "ReadLeadingNumber(" + Quoted(cutByZ) + ") is " + Number(ReadLeadingNumber(cutByZ)) + " but of " +
                           Quoted(before) + " " + Number(ReadLeadingNumber(before)));
    // ParseHex must also stop at the Z: "1AZ3" and "1A" both give 26.
    KORVATELIS_REQUIRE(ParseHex(cutByZ) == ParseHex(before), "ParseHex(" + Quoted(cutByZ) + ") is " +
                                                                 std::to_string(ParseHex(cutByZ)) + " but of " +
                                                                 Quoted(before) + " " + std::to_string(ParseHex(before)));
  }

  // A sign before a number that starts with a digit only sets its sign.
  if (!text.empty() && IsAsciiDigit(text.front())) {
    const double negative = ReadLeadingNumber("-" + std::string(text));
    const double positive = ReadLeadingNumber("+" + std::string(text));
    KORVATELIS_REQUIRE(negative == -value, "ReadLeadingNumber(\"-\" + " + shown() + ") is " + Number(negative) +
                                               ", expected " + Number(-value));
    KORVATELIS_REQUIRE(positive == value, "ReadLeadingNumber(\"+\" + " + shown() + ") is " + Number(positive) +
                                              ", expected " + Number(value));
  }

  // "&H" and "&O" numbers are whole and fit in 32 bits, or read as 0.
  if (withoutBlanks.starts_with('&')) {
    // withoutBlanks is tested because blanks before '&' are skipped. The value may run from 0 to
    // 4294967295 and is never negative.
    KORVATELIS_REQUIRE(IsWholeNumberWithin(value, 0, 4294967295.0),
                       "ReadLeadingNumber(" + shown() + ") is " + Number(value) + ", not a 32-bit whole number");
  }

  // Without a prefix of its own, a text reads the same behind "0x", and behind "&H" when it has no
  // blanks (which only the leading-number reading skips).
  if (!StartsWithIgnoringCase(text, "0X") && !StartsWithIgnoringCase(text, "&H")) {
    // For "1A", both "0x1A" and "&H1A" must give ParseHex's 26. Int32OrZero applies ParseHex's
    // signed 32-bit rule: "&HFFFFFFFF" reads as 4294967295, which becomes 0, just as
    // ParseHex("FFFFFFFF") gives 0.
    const std::int32_t behind0x = ParseHex("0x" + std::string(text));
    KORVATELIS_REQUIRE(behind0x == hex, "ParseHex(\"0x\" + " + shown() + ") is " + std::to_string(behind0x) + ", of " +
                                            shown() + " " + std::to_string(hex));
    // ParseHex stops at a blank that ReadLeadingNumber skips: "1 A" gives 1 alone but 26 behind
    // "&H".
    if (withoutBlanks.size() == text.size()) {
      const std::int32_t behindAmpersand = Int32OrZero(ReadLeadingNumber("&H" + std::string(text)));
      KORVATELIS_REQUIRE(behindAmpersand == hex, "ReadLeadingNumber(\"&H\" + " + shown() + ") gives " +
                                                     std::to_string(behindAmpersand) + ", ParseHex " + std::to_string(hex));
    }
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// ReadSettings

namespace {

bool SameSettings(const Settings& a, const Settings& b) {
  // Two settings are the same when all three compared fields match.
  return a.ImagePath == b.ImagePath && a.ShowScreenshotButton == b.ShowScreenshotButton && a.Converter == b.Converter;
}

std::string Describe(const Settings& settings) {
  return "{ImagePath " + Quoted(settings.ImagePath) + ", button " + (settings.ShowScreenshotButton ? "shown" : "hidden") +
         ", converter " + (settings.Converter == PngConverter::Builtin ? "builtin" : "external") + "}";
}

}  // namespace

std::string CheckSettingsText(std::string_view text) {
  // ImagePath must hold no line end, must neither start nor end with a blank or tab, and must
  // appear unchanged somewhere in the text.
  const Settings settings = ReadSettings(text);
  const std::string& path = settings.ImagePath;
  KORVATELIS_REQUIRE(path.find_first_of("\r\n") == std::string::npos, "ImagePath holds a line end: " + Quoted(path));
  if (!path.empty()) {
    KORVATELIS_REQUIRE(path.front() != ' ' && path.front() != '\t' && path.back() != ' ' && path.back() != '\t',
                       "ImagePath " + Quoted(path) + " keeps surrounding blanks");
    KORVATELIS_REQUIRE(text.find(path) != std::string_view::npos, "ImagePath " + Quoted(path) + " is not in the text");
  }

  // Any form of line end gives the same lines, so the same settings.
  const std::vector<std::string_view> lines = SplitLikeTextBox(text);
  for (const std::string_view ending : {"\n", "\r", "\r\n"}) {
    const Settings rejoined = ReadSettings(JoinWithEnding(lines, ending));
    KORVATELIS_REQUIRE(SameSettings(rejoined, settings),
                       "lines re-ended by " + Quoted(ending) + " give " + Describe(rejoined) + " instead of " +
                           Describe(settings));
  }

  // A last line sets its own key and leaves the others.
  struct Appended {
    std::string_view line;
    Settings expected;
  };
  // Each expected result is the first settings with one key changed. Each appended line starts
  // with its own line end and tries another letter case, blanks around '=' and the value, or an
  // underscore key; "Image_Path = /fuzz/Shots/ " must give the path without its trailing blank.
  Settings shown = settings;
  shown.ShowScreenshotButton = true;
  Settings hidden = settings;
  hidden.ShowScreenshotButton = false;
  Settings moved = settings;
  moved.ImagePath = "/fuzz/Shots/";
  Settings builtin = settings;
  builtin.Converter = PngConverter::Builtin;
  for (const Appended& appended : {Appended{"\nSCREENSHOT = yes", shown}, Appended{"\r\n\tscreenshot=No\t", hidden},
                                   Appended{"\rImage_Path = /fuzz/Shots/ \r\n", moved},
                                   Appended{"\npng_converter=builtin\n", builtin}}) {
    const Settings result = ReadSettings(std::string(text) + std::string(appended.line));
    KORVATELIS_REQUIRE(SameSettings(result, appended.expected), "appending " + Quoted(appended.line) + " gives " +
                                                                    Describe(result) + " instead of " +
                                                                    Describe(appended.expected));
  }

  // A comment and a line without '=' in front change nothing; they go after a byte order mark, which
  // counts only at the very start of the file.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // The mark's length is kept apart so the inserted lines go after it and the mark stays at the
  // very start.
  const std::size_t mark = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  const Settings behindIgnored = ReadSettings(std::string(text.substr(0, mark)) +
                                              "#SCREENSHOT=NO\r\nno equals sign here\n" +
                                              std::string(text.substr(mark)));
  KORVATELIS_REQUIRE(SameSettings(behindIgnored, settings),
                     "ignored lines in front give " + Describe(behindIgnored) + " instead of " + Describe(settings));
  return {};
}

// ---------------------------------------------------------------------------------------------
// LineSplitter and TelemetryCsvWriter

namespace {

// Feeds `text` cut at `cuts` (ascending), with an empty chunk at every cut too, to `handler`.
void FeedInPieces(std::string_view text, const std::vector<std::size_t>& cuts, const LineSplitter::LineHandler& handler) {
  // cuts must be ascending and at most text.size(). An empty Feed follows every piece and must
  // change nothing; Finish is called once, after the last piece.
  LineSplitter splitter(handler);
  std::size_t start = 0;
  for (const std::size_t cut : cuts) {
    splitter.Feed(text.substr(start, cut - start));
    splitter.Feed({});
    start = cut;
  }
  splitter.Feed(text.substr(start));
  splitter.Finish();
}

std::vector<NormalisedLine> LinesInPieces(std::string_view text, const std::vector<std::size_t>& cuts) {
  std::vector<NormalisedLine> lines;
  // Each line the splitter hands over is copied into the result.
  FeedInPieces(text, cuts, [&](const NormalisedLine& line) { lines.push_back(line); });
  return lines;
}

std::string CsvInPieces(std::string_view text, const std::vector<std::size_t>& cuts, CsvKind kind) {
  // The writer sends its CSV to a string stream, so two feedings can be compared as text.
  std::ostringstream out;
  TelemetryCsvWriter writer(out, kind);
  FeedInPieces(text, cuts, [&](const NormalisedLine& line) { writer.AddLine(line); });
  return out.str();
}

std::vector<std::string_view> SplitCsvRows(std::string_view csv) {
  // Only rows ended by '\n' are returned; text after the last '\n' is dropped, which the check
  // that the CSV ends with '\n' covers.
  std::vector<std::string_view> rows;
  std::size_t start = 0;
  for (std::size_t end = csv.find('\n'); end != std::string_view::npos; end = csv.find('\n', start)) {
    rows.push_back(csv.substr(start, end - start));
    start = end + 1;
  }
  return rows;
}

std::vector<std::string_view> SplitCells(std::string_view row) {
  // n commas give n + 1 cells, and a row without commas is one cell, so "" gives one empty cell.
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  for (std::size_t comma = row.find(','); comma != std::string_view::npos; comma = row.find(',', start)) {
    cells.push_back(row.substr(start, comma - start));
    start = comma + 1;
  }
  cells.push_back(row.substr(start));
  return cells;
}

}  // namespace

std::string CheckCsvStream(std::string_view text) {
  // The expected lines come from SplitLikeInputBox, each normalised. The splitter must produce
  // them whether fed whole, cut once, or cut at every byte, which also splits CR LF and the
  // three-byte line ends.
  const std::vector<std::string_view> expectedLines = SplitLikeInputBox(text);
  std::vector<NormalisedLine> expectedNormalised;
  for (const std::string_view line : expectedLines) expectedNormalised.emplace_back(line);
  const std::vector<std::size_t> noCuts;
  const std::vector<std::size_t> oneCut{CutFromBytes(text)};
  const std::vector<std::size_t> everyByte = [&] {
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 1; cut < text.size(); ++cut) cuts.push_back(cut);
    return cuts;
  }();

  for (const auto* cuts : {&noCuts, &oneCut, &everyByte}) {
    KORVATELIS_REQUIRE(LinesInPieces(text, *cuts) == expectedNormalised,
                       "LineSplitter gives other lines when fed in " + std::to_string(cuts->size() + 1) + " pieces");
  }

  // The lines' kinds and values as the input box decoder sees them, to hold the CSV against.
  const std::string crLfText = JoinWithEnding(expectedLines, "\r\n");
  auto store = std::make_unique<RecordStore>();
  std::vector<LineKind> kinds(expectedLines.size(), LineKind::Other);
  DecodeTelemetryText(*store, crLfText, [&](std::size_t index, const NormalisedLine&, LineKind kind) {
    if (index < kinds.size()) kinds[index] = kind;
  });

  for (const CsvKind csvKind : {CsvKind::Frames, CsvKind::Rssi}) {
    const std::string csv = CsvInPieces(text, noCuts, csvKind);
    KORVATELIS_REQUIRE(CsvInPieces(text, oneCut, csvKind) == csv, "the CSV changes when the input is cut once");
    KORVATELIS_REQUIRE(CsvInPieces(text, everyByte, csvKind) == csv, "the CSV changes when the input is fed byte by byte");
    KORVATELIS_REQUIRE(csv.ends_with('\n'), "the CSV does not end with a line end");

    const std::vector<std::string_view> rows = SplitCsvRows(csv);
    const std::string header = CsvHeader(csvKind);
    KORVATELIS_REQUIRE(!rows.empty() && rows.front() == header, "the CSV does not start with its header");
    // The header's cell count is the number of cells every row must have.
    const std::size_t columns = SplitCells(header).size();
    const LineKind wanted = csvKind == CsvKind::Frames ? LineKind::Frame : LineKind::Rssi;
    const RecordTable& table = csvKind == CsvKind::Frames ? store->FrameTable : store->RssiTable;
    const int firstField = csvKind == CsvKind::Frames ? 0 : kRssiField;

    // Row 0 is the header. Each line of the wanted kind, in order, needs the next row: its own
    // number counted from 1, the input line's number counted from 1, then one cell per field.
    std::size_t row = 1;
    for (std::size_t line = 0; line < kinds.size(); ++line) {
      if (kinds[line] != wanted) continue;
      KORVATELIS_REQUIRE(row < rows.size(), "line " + std::to_string(line + 1) + " has no CSV row");
      const std::vector<std::string_view> cells = SplitCells(rows[row]);
      const auto where = [&] { return "CSV row " + Quoted(rows[row]) + ": "; };
      KORVATELIS_REQUIRE(cells.size() == columns, where() + "wrong number of cells");
      KORVATELIS_REQUIRE(cells[0] == std::to_string(row), where() + "wrong row number");
      KORVATELIS_REQUIRE(cells[1] == std::to_string(line + 1), where() + "wrong input line number");
      const int record = static_cast<int>(row);
      for (std::size_t cell = 2; cell < cells.size(); ++cell) {
        KORVATELIS_REQUIRE(!cells[cell].empty() && cells[cell].find_first_not_of("-.0123456789ABCDEF") == std::string_view::npos,
                           where() + "cell " + Quoted(cells[cell]) + " is not a number");
        // Field cells are held against the stored record only for records 1..100, because later
        // ones are not stored.
        if (RecordTable::Holds(record)) {
          // Frame rows start at field 0, RSSI rows at kRssiField.
          const int field = firstField + static_cast<int>(cell) - 2;
          KORVATELIS_REQUIRE(cells[cell] == FormatFieldValue(field, table.Value(record, field)),
                             where() + "field " + std::to_string(field) + " differs from the decoded record");
        }
      }
      ++row;
    }
    // Every row must be accounted for by a line of the wanted kind.
    KORVATELIS_REQUIRE(row == rows.size(), "the CSV has rows for lines that are not of its kind");
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// The input box's text on its way to the decoder

namespace {

// The lines a person sees in a text: cut at CR LF (taken together), CR, LF and the UTF-8 codes of
// U+2028, U+2029, U+FDD0 and U+FDD1, the empty line after a last line end kept; "" has none.
std::vector<std::string_view> LinesAPersonSees(std::string_view text) {
  // CR LF stands before CR in the table, so find_if takes it as one line end.
  static constexpr std::string_view kLineEnds[] = {"\r\n", "\r", "\n", "\xE2\x80\xA8", "\xE2\x80\xA9",
                                                   "\xEF\xB7\x90", "\xEF\xB7\x91"};
  std::vector<std::string_view> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto end = std::find_if(std::begin(kLineEnds), std::end(kLineEnds),
                                  [&](std::string_view lineEnd) { return text.substr(i).starts_with(lineEnd); });
    if (end == std::end(kLineEnds)) {
      ++i;
      continue;
    }
    lines.push_back(text.substr(start, i - start));
    i += end->size();
    start = i;
  }
  // Unlike SplitLikeInputBox, the remainder is pushed even when it is empty, so "A\n" gives "A"
  // and "".
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

std::string CheckBoxText(std::string_view text) {
  // A non-empty starting value shows up as other lines unless WithCrLfLineEnds replaces the whole
  // output.
  std::string decoderText = "a text from before, which must not show";
  WithCrLfLineEnds(text, decoderText);
  const std::vector<std::string_view> expectedLines = LinesAPersonSees(text);
  // The decoder's text, cut at CR LF alone, must give exactly the lines a person sees.
  const std::vector<std::string_view> lines = SplitAtCrLf(decoderText);
  KORVATELIS_REQUIRE(std::equal(lines.begin(), lines.end(), expectedLines.begin(), expectedLines.end()),
                     "the decoder would get other lines than a person sees");

  std::string again;
  // Text already converted must come out unchanged, so converting twice changes nothing.
  WithCrLfLineEnds(decoderText, again);
  KORVATELIS_REQUIRE(again == decoderText, "a text already made for the decoder changes when made again");

  // Decoded whole, every line a person sees is one line of the decoder, of the kind it has alone.
  auto whole = std::make_unique<RecordStore>();
  std::vector<LineKind> kinds;
  // The whole text's line kinds are recorded in order.
  DecodeTelemetryText(*whole, decoderText,
                      [&](std::size_t, const NormalisedLine&, LineKind kind) { kinds.push_back(kind); });
  KORVATELIS_REQUIRE(kinds.size() == expectedLines.size(), "the decoder counts another number of lines");
  auto alone = std::make_unique<RecordStore>();
  // Each line is decoded on its own into one reused store, as each decode resets the counts. An
  // empty line alone has no lines at all, so kindAlone stays Other for it.
  for (std::size_t line = 0; line < kinds.size(); ++line) {
    LineKind kindAlone = LineKind::Other;
    DecodeTelemetryText(*alone, expectedLines[line], [&](std::size_t, const NormalisedLine&, LineKind kind) { kindAlone = kind; });
    KORVATELIS_REQUIRE(kinds[line] == kindAlone, "line " + std::to_string(line + 1) + " decodes otherwise in the whole text");
  }
  return {};
}

}  // namespace korvatelis::fuzz
