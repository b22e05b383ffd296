/*
 * Exercises the telemetry decoder from its smallest pieces up to whole texts. The pieces are
 * reading a leading number and a hexadecimal word, counting UTF-8 characters, normalising a line
 * and classifying it by normalised length as frame, RSSI or other. Above them sit decoding field
 * values, storing decoded lines into the frame and RSSI record tables, formatting values,
 * splitting a chunked stream into lines, rewriting line ends as CR LF and writing CSV rows.
 * Helpers build frame lines from fifteen groups, so a case changes one group and keeps the rest
 * typical. Value-parameterised suites name each case through CaseName, and table loops use
 * SCOPED_TRACE so a failure names its case.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/crlf_text.h"
#include "decoder/csv_export.h"
#include "decoder/field_catalogue.h"
#include "decoder/field_format.h"
#include "decoder/line_decoder.h"
#include "decoder/line_splitter.h"
#include "decoder/number_reading.h"
#include "decoder/record_store.h"
#include "decoder/telemetry_text.h"
#include "decoder/text_characters.h"
#include "test_support.h"

namespace korvatelis {
namespace {

// ---------------------------------------------------------------------------------------------
// Test helpers: frame lines built from groups, so a case changes one group and keeps 59 characters.

// Every measurement differs from the others and from 0, so a value read from the wrong position
// or left unwritten shows.
constexpr std::array<std::string_view, 13> kTypicalGroups = {"0412", "0398", "0405", "2150", "1875", "2010", "-050",
                                                             "0325", "1990", "0110", "-120", "0075", "0006"};
// The status group is read as hexadecimal, which gives the 500 in slot 0 of kTypicalValues.
constexpr std::string_view kTypicalStatus = "0001F4";
// The mode is a single character, so six status characters, thirteen four-character measurements
// and this one make 6 + 52 + 1 = 59 characters once blanks are dropped.
constexpr std::string_view kTypicalMode = "3";

// What the typical frame decodes to, slots 0..15.
const TelemetryRecord kTypicalValues = {500,  4.12, 3.98, 4.05, 21.50, 18.75, 20.10, -0.50,
                                        3.25, 19.90, 1.10, -1.20, 0.75, 0.06,  3,     0};

// A frame line whose field `field` (0 = status, 1..13 measurements, 14 = mode) is `text`, the others
// typical, groups separated by `separator`.
std::string FrameWith(int field, std::string_view text, std::string_view separator = " ") {
  // Only field 0 replaces the status. Any other value, such as the -1 used by TypicalFrame, leaves
  // the typical status in place.
  std::string line(field == 0 ? text : kTypicalStatus);
  // Group k fills slot k and takes kTypicalGroups[k - 1] unless k is the replaced field, so each
  // frame has exactly thirteen measurement groups.
  for (int k = 1; k <= 13; ++k) {
    line += separator;
    line += field == k ? text : kTypicalGroups[k - 1];
  }
  // The mode group comes last and still gets a separator before it, so FrameWith(14, "") leaves a
  // trailing separator and 58 characters.
  line += separator;
  line += field == 14 ? text : kTypicalMode;
  return line;
}

// The field -1 matches no group, so every group is typical. With the default single blank the raw
// line is 6 + 14 + 52 + 1 = 73 bytes, and it normalises to 59 characters.
std::string TypicalFrame(std::string_view separator = " ") { return FrameWith(-1, {}, separator); }

// A frame whose status word is `number` in hexadecimal and whose first measurement is number / 100,
// so each line of a long text can be told apart.
std::string NumberedFrame(int number) {
  // Status is printed as six uppercase hex digits, so number 11 gives "00000B" and number 250
  // gives "0000FA".
  char status[16];
  std::snprintf(status, sizeof status, "%06X", static_cast<unsigned>(number));
  char first[16];
  // The modulo keeps the first measurement at four digits, so 11 gives "0011", which decodes to
  // 0.11.
  std::snprintf(first, sizeof first, "%04d", number % 10000);
  // replace(7, 4, ...) overwrites characters 7 to 10, the first measurement after six status
  // characters and one blank. This depends on FrameWith's default single-blank separator.
  return FrameWith(0, status).replace(7, 4, first);
}

// Builds a ten-character RSSI line whose third and fourth normalised characters carry the value in
// hex, for example 0x7F giving "S1 7F 00 00 00".
std::string RssiLine(int value) {
  char text[16];
  // Masking with 0xFF keeps the value to two hex digits, so values up to 255 print unchanged and
  // larger ones wrap.
  std::snprintf(text, sizeof text, "S1 %02X 00 00 00", static_cast<unsigned>(value & 0xFF));
  return text;
}

// Puts "\r\n" only between lines, so the text has no trailing line end and an empty vector gives
// an empty text.
std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

// Compares only the slots below kFrameFieldCount, so the RSSI slot of a frame record is not
// checked here.
void ExpectFrameRecord(const RecordStore& store, int record, const TelemetryRecord& expected) {
  SCOPED_TRACE("frame record " + std::to_string(record));
  for (int slot = 0; slot < kFrameFieldCount; ++slot) {
    EXPECT_DOUBLE_EQ(store.FrameTable.Value(record, slot), expected[slot]) << "slot " << slot;
  }
}

// Gives the values a line decodes to on its own, which the store tests compare stored records
// against.
TelemetryRecord DecodedValues(const std::string& line) { return DecodeLine(line).values; }

// ---------------------------------------------------------------------------------------------
// Leading-number reading

struct NumberCase {
  std::string name;
  std::string text;
  double expected;
};

// Each NumberCase supplies a text and the double ReadLeadingNumber must return for it.
class ReadLeadingNumberTest : public testing::TestWithParam<NumberCase> {};

// EXPECT_DOUBLE_EQ allows a few units in the last place, so results such as 0.01 from "1E-2" need
// not be bit-exact.
TEST_P(ReadLeadingNumberTest, ReadsLongestLeadingNumber) {
  const NumberCase& c = GetParam();
  EXPECT_DOUBLE_EQ(ReadLeadingNumber(c.text), c.expected) << "text: \"" << c.text << "\"";
}

// The reading takes the longest prefix that forms a number and gives 0 when none does: "04T2"
// reads 4 and "T412" reads 0. E and D in either case mark an exponent, and a marker without digits
// is left unread, so "1E" and "7D" keep their mantissa. A second point or exponent ends the
// number, and a comma is not a point.
INSTANTIATE_TEST_SUITE_P(
    Decimal, ReadLeadingNumberTest,
    testing::Values(NumberCase{"LeadingZero", "0412", 412}, NumberCase{"Negative", "-123", -123},
                    NumberCase{"Fraction", "12.5", 12.5}, NumberCase{"StopsAtLetter", "04T2", 4},
                    NumberCase{"LetterFirst", "T412", 0}, NumberCase{"Exponent", "1E02", 100},
                    NumberCase{"PlusSign", "+7", 7}, NumberCase{"LowercaseE", "1e02", 100},
                    NumberCase{"ExponentD", "1D02", 100}, NumberCase{"LowercaseD", "1d02", 100},
                    NumberCase{"ExponentPlus", "1E+2", 100}, NumberCase{"ExponentMinus", "1E-2", 0.01},
                    NumberCase{"FractionWithDExponent", "2.5D-1", 0.25},
                    NumberCase{"ExponentWithoutDigits", "1E", 1}, NumberCase{"ExponentSignWithoutDigits", "1E+", 1},
                    NumberCase{"ExponentThenLetter", "1Ex", 1}, NumberCase{"DExponentWithoutDigits", "7D", 7},
                    NumberCase{"PointFirst", ".5", 0.5}, NumberCase{"PointLast", "5.", 5},
                    NumberCase{"NegativePointFirst", "-.5", -0.5}, NumberCase{"PointAlone", ".", 0},
                    NumberCase{"SignAlone", "-", 0}, NumberCase{"DoubleSign", "--5", 0},
                    NumberCase{"SecondPoint", "1.2.3", 1.2}, NumberCase{"SecondExponent", "1e2e3", 100},
                    NumberCase{"CommaIsNoPoint", "1,5", 1}, NumberCase{"Empty", "", 0},
                    NumberCase{"NoNumber", "abc", 0}),
    CaseName<NumberCase>);

// Blanks, tabs and line feeds are skipped anywhere in the number, so " 1 2 3" reads 123 and "1 E -
// 2" reads 0.01. A carriage return or a non-breaking space ends the reading instead.
INSTANTIATE_TEST_SUITE_P(
    Skipping, ReadLeadingNumberTest,
    testing::Values(NumberCase{"BlanksBetweenDigits", " 1 2 3", 123}, NumberCase{"TabBetweenDigits", "1\t2", 12},
                    NumberCase{"LineFeedBetweenDigits", "1\n2", 12}, NumberCase{"BlankAfterSign", "- 1 2", -12},
                    NumberCase{"BlanksAroundPoint", "1 . 5", 1.5}, NumberCase{"BlanksInExponent", "1 E - 2", 0.01},
                    NumberCase{"LeadingTabsAndLineFeeds", "\t\n 42", 42},
                    NumberCase{"CarriageReturnStops", "1\r2", 1},
                    NumberCase{"CarriageReturnFirst", "\r12", 0},
                    NumberCase{"NonBreakingSpaceStops", "1\xC2\xA0" "2", 1}),
    CaseName<NumberCase>);

// "&H" and "&O" in either case introduce hexadecimal and octal digits, and blanks may stand
// between them. A value above 32 bits reads as 0 rather than wrapping. Leading zeros do not count
// toward that limit, so "&H000000000001" is still 1. An unknown letter after the ampersand gives
// 0.
INSTANTIATE_TEST_SUITE_P(
    Prefixed, ReadLeadingNumberTest,
    testing::Values(NumberCase{"Hex", "&H1F", 31}, NumberCase{"HexLowercase", "&h1f", 31},
                    NumberCase{"HexWithBlanks", "& H 1 F", 31}, NumberCase{"HexAfterBlank", " &H1F", 31},
                    NumberCase{"HexStopsAtNonDigit", "&H1G", 1}, NumberCase{"HexNoDigits", "&H", 0},
                    NumberCase{"Octal", "&O17", 15}, NumberCase{"OctalLowercase", "&o17", 15},
                    NumberCase{"OctalStopsAtEight", "&O178", 15}, NumberCase{"OctalNoDigits", "&O8", 0},
                    NumberCase{"AmpersandAlone", "&", 0}, NumberCase{"UnknownPrefix", "&X1", 0},
                    NumberCase{"HexLargest32Bit", "&HFFFFFFFF", 4294967295.0},
                    NumberCase{"HexBeyond32Bit", "&H100000000", 0},
                    NumberCase{"HexLeadingZerosFit", "&H000000000001", 1},
                    NumberCase{"OctalLargest32Bit", "&O37777777777", 4294967295.0},
                    NumberCase{"OctalBeyond32Bit", "&O40000000000", 0}),
    CaseName<NumberCase>);

// Four characters, the width of a measurement, are read as one word: every byte around the digits
// and the sign must still end the number where the general reading would.
INSTANTIATE_TEST_SUITE_P(
    FourCharacters, ReadLeadingNumberTest,
    testing::Values(NumberCase{"Digits", "9999", 9999}, NumberCase{"Zeros", "0000", 0},
                    NumberCase{"NegativeThreeDigits", "-018", -18}, NumberCase{"PlusThreeDigits", "+012", 12},
                    NumberCase{"MinusZeros", "-000", 0}, NumberCase{"SignInside", "1-23", 1},
                    NumberCase{"TwoSigns", "+-12", 0}, NumberCase{"ColonAfterNine", "12:4", 12},
                    NumberCase{"SlashBeforeZero", "1/23", 1}, NumberCase{"NonAsciiFirst", "\x80" "123", 0},
                    NumberCase{"NonAsciiLast", "123\xBA", 123}, NumberCase{"HighByteLast", "123\xFF", 123},
                    NumberCase{"NulInside", std::string("1\0" "23", 4), 1}, NumberCase{"Blank", "12 3", 123},
                    NumberCase{"Point", "1.25", 1.25}, NumberCase{"Exponent", "1E02", 100},
                    NumberCase{"HexPrefix", "&H1F", 31}, NumberCase{"LowerX", "0x1F", 0}),
    CaseName<NumberCase>);

// A result that overflows or underflows a double, such as "1E400" or "1E-400", reads as 0, while
// 1.5E300 still fits. Four hundred leading zeros overflow nothing and read as 7.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, ReadLeadingNumberTest,
    testing::Values(NumberCase{"HugeExponent", "1E400", 0}, NumberCase{"HugeNegative", "-1D400", 0},
                    NumberCase{"TinyExponent", "1E-400", 0}, NumberCase{"HugeDigits", "1" + std::string(400, '0'), 0},
                    NumberCase{"LargeButFinite", "1.5E300", 1.5e300},
                    NumberCase{"ManyLeadingZeros", std::string(400, '0') + "7", 7}),
    CaseName<NumberCase>);

// ---------------------------------------------------------------------------------------------
// ParseHex

struct HexCase {
  std::string name;
  std::string text;
  std::int32_t expected;
};

// Each HexCase supplies a text and the int32_t that ParseHex must return for it.
class ParseHexTest : public testing::TestWithParam<HexCase> {};

TEST_P(ParseHexTest, ReadsHexadecimal) {
  const HexCase& c = GetParam();
  EXPECT_EQ(ParseHex(c.text), c.expected) << "text: \"" << c.text << "\"";
}

// Plain digits and the "0X" and "&H" prefixes are accepted in either case, and reading stops at
// the first non-hex character. For "0x0x1" the first prefix is taken, the next "0" is read, and
// "x" stops it, giving 0. "&O17" gives 0 because "&" is not a hex digit.
INSTANTIATE_TEST_SUITE_P(
    Forms, ParseHexTest,
    testing::Values(HexCase{"Plain", "7F", 127}, HexCase{"ZeroXPrefix", "0X1A", 26}, HexCase{"AmpersandH", "&H1A", 26},
                    HexCase{"LeadingZeros", "0001F4", 500}, HexCase{"NoDigits", "ZZ", 0},
                    HexCase{"PlainLowercase", "7f", 127}, HexCase{"ZeroXLowercase", "0x1a", 26},
                    HexCase{"AmpersandHLowercase", "&h1a", 26}, HexCase{"MixedCase", "AbC", 2748},
                    HexCase{"StopsAtNonDigit", "1FG", 31}, HexCase{"Empty", "", 0}, HexCase{"Zero", "0", 0},
                    HexCase{"ZeroXAlone", "0x", 0}, HexCase{"ZeroXThenJunk", "0XZZ", 0},
                    HexCase{"ZeroXTwice", "0x0x1", 0}, HexCase{"ManyLeadingZeros", "0000000000007F", 127},
                    HexCase{"AmpersandOIsNotHex", "&O17", 0}, HexCase{"AmpersandHAlone", "&H", 0}),
    CaseName<HexCase>);

// Unlike the leading-number reading, plain hex reading skips no blanks. A leading blank or tab
// gives 0, and a blank inside keeps only the digits before it.
INSTANTIATE_TEST_SUITE_P(
    Blanks, ParseHexTest,
    testing::Values(HexCase{"BlankStopsPlain", "1 F", 1}, HexCase{"LeadingBlank", " 1F", 0},
                    HexCase{"LeadingTab", "\t1F", 0}, HexCase{"BlankAfterZeroX", "0x 1A", 0},
                    HexCase{"LineFeedStops", "7\n", 7},
                    // "&H" hands the whole text to the leading-number reading, which skips blanks.
                    HexCase{"BlanksAfterAmpersandH", "&H 1 A", 26}),
    CaseName<HexCase>);

// The result is an int32_t, and any value above 7FFFFFFF reads as 0 rather than as a negative
// number, whatever the prefix.
INSTANTIATE_TEST_SUITE_P(
    Int32Range, ParseHexTest,
    testing::Values(HexCase{"LargestInt32", "7FFFFFFF", 2147483647}, HexCase{"JustBeyondInt32", "80000000", 0},
                    HexCase{"All32Bits", "FFFFFFFF", 0}, HexCase{"NineDigits", "100000000", 0},
                    HexCase{"VeryLong", "FFFFFFFFFFFFFFFFFFFF1", 0},
                    HexCase{"ZeroXLargestInt32", "0X7FFFFFFF", 2147483647},
                    HexCase{"ZeroXBeyondInt32", "0X80000000", 0},
                    HexCase{"AmpersandHLargestInt32", "&H7FFFFFFF", 2147483647},
                    HexCase{"AmpersandHBeyondInt32", "&HFFFFFFFF", 0}),
    CaseName<HexCase>);

// ---------------------------------------------------------------------------------------------
// Character counting

struct CharacterSizeCase {
  std::string name;
  std::string text;
  std::size_t pos;
  std::size_t expected;
};

class CharacterSizeTest : public testing::TestWithParam<CharacterSizeCase> {};

// CharacterSize gives the byte length of the character starting at pos. A complete, well-formed
// UTF-8 sequence counts its full length, and any byte that does not start one counts as 1.
TEST_P(CharacterSizeTest, CountsOneCharacterPerSequenceOrStrayByte) {
  const CharacterSizeCase& c = GetParam();
  EXPECT_EQ(CharacterSize(c.text, c.pos), c.expected);
}

// Overlong forms, surrogates and code points above the Unicode range count one byte each, as does
// a sequence cut short by the end of text or by an ASCII byte.
INSTANTIATE_TEST_SUITE_P(
    Utf8, CharacterSizeTest,
    testing::Values(CharacterSizeCase{"Ascii", "A", 0, 1}, CharacterSizeCase{"Micro", "\xC2\xB5", 0, 2},
                    CharacterSizeCase{"Euro", "\xE2\x82\xAC", 0, 3},
                    CharacterSizeCase{"FourByte", "\xF0\x9F\x98\x80", 0, 4},
                    CharacterSizeCase{"AfterAscii", "a\xE2\x82\xAC", 1, 3},
                    CharacterSizeCase{"StrayContinuation", "\x80\x80", 0, 1},
                    CharacterSizeCase{"InvalidLead", "\xFF\xB5", 0, 1},
                    CharacterSizeCase{"TruncatedAtEnd", "\xC3", 0, 1},
                    CharacterSizeCase{"TruncatedBeforeAscii", "\xC3" "A", 0, 1},
                    CharacterSizeCase{"TruncatedThreeByte", "\xE2\x82", 0, 1},
                    CharacterSizeCase{"Overlong", "\xC0\x80", 0, 1},
                    CharacterSizeCase{"OverlongThreeByte", "\xE0\x80\x80", 0, 1},
                    CharacterSizeCase{"Surrogate", "\xED\xA0\x80", 0, 1},
                    CharacterSizeCase{"BeyondUnicode", "\xF4\x90\x80\x80", 0, 1}),
    CaseName<CharacterSizeCase>);

// ---------------------------------------------------------------------------------------------
// Normalisation

struct NormaliseCase {
  std::string name;
  std::string raw;
  // Number of characters the normalised line reports, after blanks are dropped.
  std::size_t length;
  // One-based start and width passed to Characters.
  int first;
  int width;
  std::string characters;
};

class NormalisedLineTest : public testing::TestWithParam<NormaliseCase> {};

// Normalising uppercases ASCII letters, drops blanks, keeps tabs and line ends, and turns each
// non-ASCII character or stray byte into the single byte 0x80.
TEST_P(NormalisedLineTest, UppercasesDropsBlanksAndCountsCharacters) {
  const NormaliseCase& c = GetParam();
  const NormalisedLine line(c.raw);
  EXPECT_EQ(line.Length(), c.length);
  EXPECT_EQ(line.Characters(c.first, c.width), c.characters);
}

// Characters is one-based and clips to the line, giving empty text for a start of 0, a start past
// the end or a zero width. Trailing blanks add nothing. A line of 70 characters reports 60, one
// more than it keeps, and still holds its first 59, so start 58 with width 5 gives two characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalisedLineTest,
    testing::Values(NormaliseCase{"UppercaseNoBlanksTabKept", "ab c\td", 5, 1, 5, "ABC\tD"},
                    NormaliseCase{"ClippedAtEnd", "ab c\td", 5, 4, 10, "\tD"},
                    NormaliseCase{"FirstBeforeStart", "ab", 2, 0, 1, ""},
                    NormaliseCase{"FirstAfterEnd", "ab", 2, 3, 1, ""},
                    NormaliseCase{"ZeroWidth", "ab", 2, 1, 0, ""},
                    NormaliseCase{"MicroIsOneCharacter", "a\xC2\xB5" "b", 3, 2, 2, "\x80" "B"},
                    NormaliseCase{"InvalidBytesOneEach", "a\xFF\xFE" "b", 4, 2, 3, "\x80\x80" "B"},
                    NormaliseCase{"EuroIsOneCharacter", "\xE2\x82\xAC" "1", 2, 1, 2, "\x80" "1"},
                    NormaliseCase{"LineEndsInsideCount", "\r\n", 2, 1, 2, "\r\n"},
                    NormaliseCase{"BlanksOnly", "     ", 0, 1, 1, ""},
                    NormaliseCase{"TrailingBlanksNotCounted", std::string(59, '1') + "   ", 59, 59, 1, "1"},
                    NormaliseCase{"TooLongReportsOneMore", std::string(70, '7'), 60, 58, 5, "77"}),
    CaseName<NormaliseCase>);

// ---------------------------------------------------------------------------------------------
// Line classification

struct ClassifyCase {
  std::string name;
  std::string line;
  LineKind kind;
  // Only RSSI lines fill the RSSI slot, so for other kinds this field is left at 0 and ignored.
  double rssi = 0;  // checked for RSSI lines only
};

class ClassifyLineTest : public testing::TestWithParam<ClassifyCase> {};

// The kind follows from the normalised length and first characters: ten characters starting "S1"
// make an RSSI line and 59 make a frame, whatever they start with.
TEST_P(ClassifyLineTest, KindFollowsNormalisedLength) {
  const ClassifyCase& c = GetParam();
  const DecodedLine decoded = DecodeLine(c.line);
  EXPECT_EQ(decoded.kind, c.kind);
  if (c.kind == LineKind::Rssi) {
    EXPECT_DOUBLE_EQ(decoded.values[kRssiField], c.rssi);
  }
}

// The RSSI value is read in hex from normalised characters three and four only, so "S10FFFFFFF"
// gives 15. A tab, a lone CR, a micro sign or a stray byte counts one character toward the ten.
INSTANTIATE_TEST_SUITE_P(
    Rssi, ClassifyLineTest,
    testing::Values(ClassifyCase{"Plain", "S17F000000", LineKind::Rssi, 127},
                    ClassifyCase{"LowercaseWithBlanks", "s1 7f 00 00 00", LineKind::Rssi, 127},
                    ClassifyCase{"BlankEverywhere", "S 1 7 F 0 0 0 0 0 0", LineKind::Rssi, 127},
                    ClassifyCase{"NineCharacters", "S17F00000", LineKind::Other},
                    ClassifyCase{"ElevenCharacters", "S17F0000000", LineKind::Other},
                    ClassifyCase{"TabCountsAsCharacter", "S17F00000\t", LineKind::Rssi, 127},
                    ClassifyCase{"TabMakesEleven", "S17F000000\t", LineKind::Other},
                    ClassifyCase{"MicroMakesTen", "S17F00000\xC2\xB5", LineKind::Rssi, 127},
                    ClassifyCase{"MicroMakesNineNotTen", "S17F0000\xC2\xB5", LineKind::Other},
                    ClassifyCase{"InvalidBytesCountOneEach", "S17F0000\xFF\xFE", LineKind::Rssi, 127},
                    ClassifyCase{"LoneCarriageReturnCounts", "S17F0000\r0", LineKind::Rssi, 127},
                    // The hexadecimal reading does not skip a line feed: "7\n" reads as 7.
                    ClassifyCase{"LoneLineFeedInValue", "S17\nF00000", LineKind::Rssi, 7},
                    ClassifyCase{"TwoDigitsMax", "S1FF000000", LineKind::Rssi, 255},
                    ClassifyCase{"ValueNotHex", "S1ZZ000000", LineKind::Rssi, 0},
                    ClassifyCase{"ValueZeroXAlone", "S10X000000", LineKind::Rssi, 0},
                    ClassifyCase{"OnlyCharactersThreeAndFour", "S10FFFFFFF", LineKind::Rssi, 15},
                    ClassifyCase{"WrongFirstLetter", "X17F000000", LineKind::Other},
                    ClassifyCase{"SwappedStart", "1S7F000000", LineKind::Other},
                    ClassifyCase{"Empty", "", LineKind::Other}),
    CaseName<ClassifyCase>);

// A frame needs exactly 59 normalised characters. A tab between groups or a lone line feed adds
// one and makes 60, while a multi-byte character counts as one, so a micro sign as the mode still
// makes 59. A cut three-byte sequence counts as two characters and makes 60.
INSTANTIATE_TEST_SUITE_P(
    Frame, ClassifyLineTest,
    testing::Values(ClassifyCase{"WithBlanks", TypicalFrame(), LineKind::Frame},
                    ClassifyCase{"WithoutBlanks", TypicalFrame(""), LineKind::Frame},
                    ClassifyCase{"FiftyEight", FrameWith(14, ""), LineKind::Other},
                    ClassifyCase{"Sixty", FrameWith(14, "30"), LineKind::Other},
                    ClassifyCase{"LeadingAndTrailingBlanks", "  " + TypicalFrame() + "   ", LineKind::Frame},
                    ClassifyCase{"StartsWithS1", FrameWith(0, "S17F00"), LineKind::Frame},
                    ClassifyCase{"StartsWithS1Lowercase", FrameWith(0, "s17f00"), LineKind::Frame},
                    ClassifyCase{"TabBetweenGroups", "0001F4\t" + TypicalFrame().substr(7), LineKind::Other},
                    ClassifyCase{"MicroInField", FrameWith(5, "22\xC2\xB5" "0"), LineKind::Frame},
                    ClassifyCase{"MicroAsMode", FrameWith(14, "\xC2\xB5"), LineKind::Frame},
                    ClassifyCase{"EuroAsMode", FrameWith(14, "\xE2\x82\xAC"), LineKind::Frame},
                    ClassifyCase{"InvalidByteAsMode", FrameWith(14, "\xFF"), LineKind::Frame},
                    ClassifyCase{"TruncatedSequenceIsTwo", FrameWith(14, "\xE2\x82"), LineKind::Other},
                    ClassifyCase{"LoneCarriageReturnAsMode", FrameWith(14, "\r"), LineKind::Frame},
                    ClassifyCase{"LoneLineFeedMakesSixty", TypicalFrame() + "\n", LineKind::Other},
                    ClassifyCase{"LongLine", std::string(200, 'A'), LineKind::Other},
                    ClassifyCase{"FiftyNineBlanks", std::string(59, ' '), LineKind::Other}),
    CaseName<ClassifyCase>);

// ---------------------------------------------------------------------------------------------
// Frame field values

TEST(DecodeLineTest, TypicalFrameFillsEveryFieldFromItsPosition) {
  // None, one and three blanks between groups all normalise to the same 59 characters, so each
  // case must decode to kTypicalValues.
  const struct {
    std::string name;
    std::string line;
  } cases[] = {
      {"blanks between groups", TypicalFrame()},
      {"no blanks", TypicalFrame("")},
      {"several blanks", TypicalFrame("   ")},
      {"lowercase status", FrameWith(0, "0001f4")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedLine decoded = DecodeLine(c.line);
    ASSERT_EQ(decoded.kind, LineKind::Frame);
    // kFieldCount also covers the RSSI slot, so this checks that a frame leaves slot 15 at 0.
    for (int slot = 0; slot < kFieldCount; ++slot) {
      EXPECT_DOUBLE_EQ(decoded.values[slot], kTypicalValues[slot]) << "slot " << slot;
    }
  }
}

TEST(DecodeLineTest, RssiLineFillsOnlyItsSlot) {
  // The groups after the value are non-zero, yet no frame slot may take them, and only characters
  // three and four give 0x7F.
  const DecodedLine decoded = DecodeLine("S1 7F 01 23 45");
  ASSERT_EQ(decoded.kind, LineKind::Rssi);
  for (int slot = 0; slot < kFrameFieldCount; ++slot) EXPECT_EQ(decoded.values[slot], 0.0) << "slot " << slot;
  EXPECT_EQ(decoded.values[kRssiField], 127.0);
}

struct FieldCase {
  std::string name;
  int field;
  std::string text;  // the field's characters as written in the line
  double expected;
};

class FrameFieldTest : public testing::TestWithParam<FieldCase> {};

// FrameWith puts the test text in one field and typical groups everywhere else, so a wrong value
// or a spill into a neighbour shows up.
TEST_P(FrameFieldTest, FieldReadsAsExpected) {
  const FieldCase& c = GetParam();
  const DecodedLine decoded = DecodeLine(FrameWith(c.field, c.text));
  ASSERT_EQ(decoded.kind, LineKind::Frame);
  EXPECT_DOUBLE_EQ(decoded.values[c.field], c.expected);
  // The neighbours keep their own values: a field never spills over.
  if (c.field > 0) {
    EXPECT_DOUBLE_EQ(decoded.values[c.field - 1], kTypicalValues[c.field - 1]);
  }
  // Field 14 has no next frame field, because slot 15 is the RSSI slot.
  if (c.field < 14) {
    EXPECT_DOUBLE_EQ(decoded.values[c.field + 1], kTypicalValues[c.field + 1]);
  }
}

// The status reads as hex after blanks are dropped. A micro sign becomes one non-hex byte after
// "00", giving 0. "S17F00" in the status position stays a frame, and it reads 0 because S is not a
// hex digit.
INSTANTIATE_TEST_SUITE_P(
    Status, FrameFieldTest,
    testing::Values(FieldCase{"Hex", 0, "0001F4", 500}, FieldCase{"Lowercase", 0, "0001f4", 500},
                    FieldCase{"ZeroX", 0, "0X01F4", 500}, FieldCase{"ZeroXLowercase", 0, "0x01f4", 500},
                    FieldCase{"AmpersandH", 0, "&H01F4", 500}, FieldCase{"NotHex", 0, "ZZZZZZ", 0},
                    FieldCase{"AllF", 0, "FFFFFF", 16777215}, FieldCase{"BlanksInside", 0, "0 0 0 1 F 4", 500},
                    FieldCase{"MicroStopsDigits", 0, "00\xC2\xB5" "1F4", 0},
                    FieldCase{"StartsWithS1", 0, "S17F00", 0}),
    CaseName<FieldCase>);

// Each measurement is the leading number of its four characters divided by 100, so "1E02" gives 1,
// "12.5" gives 0.125 and "&H1F" gives 0.31. A tab or line feed stays in the four characters and is
// skipped by the reading, while a carriage return stops it, so "4\r12" gives 0.04.
INSTANTIATE_TEST_SUITE_P(
    Measurement, FrameFieldTest,
    testing::Values(FieldCase{"LeadingZero", 1, "0412", 4.12}, FieldCase{"Negative", 1, "-050", -0.5},
                    FieldCase{"LetterFirst", 1, "T412", 0}, FieldCase{"Exponent", 1, "1E02", 1},
                    FieldCase{"LowercaseExponent", 1, "1e02", 1}, FieldCase{"DExponent", 1, "1D02", 1},
                    FieldCase{"LetterInside", 1, "04T2", 0.04}, FieldCase{"Fraction", 1, "12.5", 0.125},
                    FieldCase{"PlusSign", 1, "+012", 0.12}, FieldCase{"MicroInside", 1, "04\xC2\xB5" "2", 0.04},
                    FieldCase{"TabSkippedInReading", 1, "4\t12", 4.12},
                    FieldCase{"LineFeedSkippedInReading", 1, "4\n12", 4.12},
                    FieldCase{"CarriageReturnStopsReading", 1, "4\r12", 0.04},
                    FieldCase{"AmpersandH", 1, "&H1F", 0.31}, FieldCase{"AmpersandOLowercase", 1, "&o17", 0.15},
                    FieldCase{"BlanksInside", 1, "0 4 1 2", 4.12}, FieldCase{"Middle", 7, "-999", -9.99},
                    FieldCase{"Last", 13, "2345", 23.45}),
    CaseName<FieldCase>);

// The mode is one character read as a number, and anything that is not a digit gives 0.
INSTANTIATE_TEST_SUITE_P(
    OperationMode, FrameFieldTest,
    testing::Values(FieldCase{"Digit", 14, "3", 3}, FieldCase{"Nine", 14, "9", 9}, FieldCase{"Letter", 14, "X", 0},
                    FieldCase{"LowercaseLetter", 14, "x", 0}, FieldCase{"Micro", 14, "\xC2\xB5", 0},
                    FieldCase{"Sign", 14, "-", 0}, FieldCase{"Tab", 14, "\t", 0}),
    CaseName<FieldCase>);

// ---------------------------------------------------------------------------------------------
// Record store and DecodeTelemetryText

TEST(RecordStoreTest, FreshStoreIsAllZero) {
  // A default-constructed store has both counts at 0 and every cell of both tables at 0.
  const RecordStore store;
  EXPECT_EQ(store.FrameCount, 0);
  EXPECT_EQ(store.RssiCount, 0);
  for (int record = RecordTable::kFirstRecord; record <= RecordTable::kLastRecord; ++record) {
    for (int slot = 0; slot < kFieldCount; ++slot) {
      ASSERT_EQ(store.FrameTable.Value(record, slot), 0.0) << "frame record " << record << " slot " << slot;
      ASSERT_EQ(store.RssiTable.Value(record, slot), 0.0) << "RSSI record " << record << " slot " << slot;
    }
  }
}

TEST(RecordStoreTest, OutOfRangeAccessTouchesNothing) {
  RecordStore store;
  // A distinct value in every cell, so a stray write anywhere in either table shows.
  for (int record = 1; record <= 100; ++record) {
    for (int slot = 0; slot < kFieldCount; ++slot) {
      store.FrameTable.SetValue(record, slot, record * 100 + slot);
      store.RssiTable.SetValue(record, slot, -(record * 100 + slot));
    }
  }
  // Records outside 1 to 100 and slots outside 0 to 15, including the int extremes, must be
  // ignored by SetValue and read back as 0 by Value.
  const struct {
    int record;
    int slot;
  } outside[] = {{0, 0}, {-1, 5}, {101, 0}, {101, 15}, {1, -1}, {1, 16}, {100, 16}, {INT_MIN, 0}, {INT_MAX, 0}, {1, INT_MAX}};
  for (const auto& at : outside) {
    SCOPED_TRACE("record " + std::to_string(at.record) + " slot " + std::to_string(at.slot));
    store.FrameTable.SetValue(at.record, at.slot, 12345);
    store.RssiTable.SetValue(at.record, at.slot, 12345);
    EXPECT_EQ(store.FrameTable.Value(at.record, at.slot), 0.0);
    EXPECT_EQ(store.RssiTable.Value(at.record, at.slot), 0.0);
  }
  // Every value written before survives, so no out-of-range write landed in a valid cell.
  for (int record = 1; record <= 100; ++record) {
    for (int slot = 0; slot < kFieldCount; ++slot) {
      ASSERT_EQ(store.FrameTable.Value(record, slot), record * 100 + slot) << "frame " << record << "/" << slot;
      ASSERT_EQ(store.RssiTable.Value(record, slot), -(record * 100 + slot)) << "RSSI " << record << "/" << slot;
    }
  }
}

TEST(RecordStoreTest, WalkableRecordsClampsToTable) {
  const struct {
    int count;
    int walkable;
  } cases[] = {{INT_MIN, 0}, {-5, 0}, {0, 0}, {1, 1}, {57, 57}, {100, 100}, {101, 100}, {250, 100}, {INT_MAX, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count));
    EXPECT_EQ(WalkableRecords(c.count), c.walkable);
  }
}

TEST(DecodeTelemetryTextTest, ThreeFramesThenOneKeepsOldRecordsTwoAndThree) {
  RecordStore store;
  const std::string first = FrameWith(1, "0101"), second = FrameWith(1, "0202"), third = FrameWith(1, "0303");
  // Three frames fill records 1 to 3 and set FrameCount to 3.
  DecodeTelemetryText(store, JoinCrLf({first, second, third}));
  ASSERT_EQ(store.FrameCount, 3);

  const std::string fourth = FrameWith(1, "0404");
  // The second decode restarts the frame count and overwrites only record 1. Records 2 and 3 keep
  // the first text's values, and record 4 was never written.
  DecodeTelemetryText(store, fourth);
  EXPECT_EQ(store.FrameCount, 1);
  EXPECT_EQ(store.RssiCount, 0);
  ExpectFrameRecord(store, 1, DecodedValues(fourth));
  ExpectFrameRecord(store, 2, DecodedValues(second));
  ExpectFrameRecord(store, 3, DecodedValues(third));
  ExpectFrameRecord(store, 4, TelemetryRecord{});
}

TEST(DecodeTelemetryTextTest, TextWithoutFramesKeepsRecordOne) {
  RecordStore store;
  // Fills frame record 1 with the typical frame and RSSI record 1 with 0x40.
  DecodeTelemetryText(store, JoinCrLf({TypicalFrame(), RssiLine(0x40)}));
  ASSERT_EQ(store.FrameCount, 1);
  ASSERT_EQ(store.RssiCount, 1);

  // No line here is a frame, so FrameCount falls to 0 while the old record 1 stays. The RSSI line
  // overwrites RSSI record 1 with 0x7F, which is 127.
  DecodeTelemetryText(store, JoinCrLf({"no telemetry here", RssiLine(0x7F)}));
  EXPECT_EQ(store.FrameCount, 0);
  EXPECT_EQ(store.RssiCount, 1);
  ExpectFrameRecord(store, 1, kTypicalValues);
  EXPECT_EQ(store.RssiTable.Value(1, kRssiField), 127.0);
}

TEST(DecodeTelemetryTextTest, EmptyTextResetsCountsAndKeepsRecords) {
  RecordStore store;
  DecodeTelemetryText(store, JoinCrLf({TypicalFrame(), RssiLine(0x40)}));
  // An empty text resets both counts but leaves both tables as they were, so RSSI record 1 still
  // holds 0x40, which is 64.
  DecodeTelemetryText(store, "");
  EXPECT_EQ(store.FrameCount, 0);
  EXPECT_EQ(store.RssiCount, 0);
  ExpectFrameRecord(store, 1, kTypicalValues);
  EXPECT_EQ(store.RssiTable.Value(1, kRssiField), 64.0);
}

// Only "\r\n" separates lines; a lone LF or CR is a character of the line it stands in.
TEST(DecodeTelemetryTextTest, SplitsOnlyAtCrLf) {
  // firstRssi is slot 15 of RSSI record 1, which stays 0 when no RSSI line was stored. Two frames
  // joined by LF make 59 + 1 + 59 = 119 characters, neither 10 nor 59, so nothing is counted.
  const struct {
    std::string name;
    std::string text;
    int frames;
    int rssi;
    double firstRssi;
  } cases[] = {
      {"frames separated by LF are one long line", TypicalFrame() + "\n" + TypicalFrame(), 0, 0, 0},
      {"RSSI lines separated by CR are one long line", RssiLine(1) + "\r" + RssiLine(2), 0, 0, 0},
      {"LF inside a ten-character line", "S17F0\n0000", 0, 1, 127},
      {"CR inside a ten-character line", "S17F0\r0000", 0, 1, 127},
      {"CR LF separated", RssiLine(1) + "\r\n" + TypicalFrame() + "\r\n" + RssiLine(2), 1, 2, 1},
      {"trailing CR LF and empty lines", "\r\n\r\n" + TypicalFrame() + "\r\n\r\n", 1, 0, 0},
      {"LF CR is no separator", RssiLine(1) + "\n\r" + RssiLine(2), 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordStore store;
    // Each case starts from a fresh store, so no count or record carries over between cases.
    DecodeTelemetryText(store, c.text);
    EXPECT_EQ(store.FrameCount, c.frames);
    EXPECT_EQ(store.RssiCount, c.rssi);
    EXPECT_EQ(store.RssiTable.Value(1, kRssiField), c.firstRssi);
  }
}

TEST(DecodeTelemetryTextTest, InterleavedLinesNumberedInOrderAndTablesKeptApart) {
  RecordStore store;
  const std::string a = NumberedFrame(11), b = NumberedFrame(22), c = NumberedFrame(33);
  // Frames and RSSI lines are numbered separately in the order they appear, and "junk" and the
  // empty line take no record.
  DecodeTelemetryText(store, JoinCrLf({RssiLine(0x10), a, "junk", b, "", RssiLine(0x20), c}));
  EXPECT_EQ(store.FrameCount, 3);
  EXPECT_EQ(store.RssiCount, 2);
  ExpectFrameRecord(store, 1, DecodedValues(a));
  ExpectFrameRecord(store, 2, DecodedValues(b));
  ExpectFrameRecord(store, 3, DecodedValues(c));
  EXPECT_EQ(store.RssiTable.Value(1, kRssiField), 16.0);
  EXPECT_EQ(store.RssiTable.Value(2, kRssiField), 32.0);
  // A frame never writes the RSSI slot, an RSSI line never the frame slots.
  for (int record = 1; record <= 3; ++record) EXPECT_EQ(store.FrameTable.Value(record, kRssiField), 0.0);
  // RSSI records 1 and 2 must have nothing in any frame slot.
  for (int slot = 0; slot < kFrameFieldCount; ++slot) {
    EXPECT_EQ(store.RssiTable.Value(1, slot), 0.0);
    EXPECT_EQ(store.RssiTable.Value(2, slot), 0.0);
  }
}

TEST(DecodeTelemetryTextTest, CountsGoPastOneHundredButOnlyFirstHundredAreKept) {
  std::vector<std::string> lines;
  // Frame n carries n in its status and n / 100 in slot 1, and RSSI line n carries n. The value n
  // stays below 256 up to 130, so RssiLine's mask never changes it here.
  for (int n = 1; n <= 250; ++n) {
    lines.push_back(NumberedFrame(n));
    if (n <= 130) lines.push_back(RssiLine(n));
  }
  RecordStore store;
  DecodeTelemetryText(store, JoinCrLf(lines));
  // The counts go on past 100, but only records 1 to 100 exist, so later lines are counted and not
  // stored.
  EXPECT_EQ(store.FrameCount, 250);
  EXPECT_EQ(store.RssiCount, 130);
  for (int record = 1; record <= 100; ++record) {
    ASSERT_EQ(store.FrameTable.Value(record, 0), record) << "frame record " << record;
    ASSERT_DOUBLE_EQ(store.FrameTable.Value(record, 1), record / 100.0) << "frame record " << record;
    ASSERT_EQ(store.FrameTable.Value(record, kRssiField), 0.0) << "frame record " << record;
    ASSERT_EQ(store.RssiTable.Value(record, kRssiField), record) << "RSSI record " << record;
    ASSERT_EQ(store.RssiTable.Value(record, 0), 0.0) << "RSSI record " << record;
  }
}

TEST(DecodeTelemetryTextTest, DecodeRestartsCountsFromZero) {
  RecordStore store;
  // Counts left from earlier, even a negative one, are replaced by counting from zero, so the
  // first lines land in record 1.
  store.FrameCount = 77;
  store.RssiCount = -3;
  DecodeTelemetryText(store, JoinCrLf({RssiLine(5), NumberedFrame(9)}));
  EXPECT_EQ(store.FrameCount, 1);
  EXPECT_EQ(store.RssiCount, 1);
  EXPECT_EQ(store.FrameTable.Value(1, 0), 9.0);
  EXPECT_EQ(store.RssiTable.Value(1, kRssiField), 5.0);
}

TEST(DecodeTelemetryTextTest, ObserverSeesEveryLineInOrder) {
  struct Seen {
    std::size_t index;
    std::size_t length;
    std::string start;  // the first characters as normalised
    LineKind kind;
    // The defaulted equality compares all four fields, so index, length, start and kind must all
    // match.
    bool operator==(const Seen&) const = default;
  };
  const struct {
    std::string name;
    std::string text;
    std::vector<Seen> expected;
  } cases[] = {
      {"empty text has no lines", "", {}},
      {"mixed lines",
       "junk\r\n" + TypicalFrame() + "\r\n\r\ns1 7f 00 00 00",
       {{0, 4, "JUNK", LineKind::Other},
        {1, 59, "0001", LineKind::Frame},
        {2, 0, "", LineKind::Other},
        {3, 10, "S17F", LineKind::Rssi}}},
      {"trailing line end gives an empty last line", RssiLine(1) + "\r\n", {{0, 10, "S101", LineKind::Rssi}, {1, 0, "", LineKind::Other}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Seen> seen;
    RecordStore store;
    // The observer gets each line's index in the text, its normalised form and its kind, including
    // empty lines, which the store ignores. A trailing CR LF yields one more empty line.
    DecodeTelemetryText(store, c.text, [&seen](std::size_t index, const NormalisedLine& line, LineKind kind) {
      // Characters(1, 4) clips to the line, so an empty line gives an empty start and "JUNK" gives
      // all four characters.
      seen.push_back({index, line.Length(), std::string(line.Characters(1, 4)), kind});
    });
    ASSERT_EQ(seen.size(), c.expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_TRUE(seen[i] == c.expected[i]) << "line " << i << ": index " << seen[i].index << ", length "
                                            << seen[i].length << ", start '" << seen[i].start << "'";
    }
  }
}

TEST(StoreDecodedLineTest, CountStopsAtLargestIntAndStoresNothing) {
  RecordStore store;
  // Starting one below INT_MAX, the first line of each kind brings its count to INT_MAX and later
  // ones leave it there. The tables stay all zero because those counts lie far past record 100.
  store.FrameCount = INT_MAX - 1;
  store.RssiCount = INT_MAX - 1;
  for (int i = 0; i < 3; ++i) {
    StoreDecodedLine(store, DecodeLine(TypicalFrame()));
    StoreDecodedLine(store, DecodeLine(RssiLine(9)));
    // An unclassified line changes neither count.
    StoreDecodedLine(store, DecodeLine("junk"));
  }
  EXPECT_EQ(store.FrameCount, INT_MAX);
  EXPECT_EQ(store.RssiCount, INT_MAX);
  ExpectFrameRecord(store, 1, TelemetryRecord{});
  ExpectFrameRecord(store, 100, TelemetryRecord{});
  EXPECT_EQ(store.RssiTable.Value(100, kRssiField), 0.0);
}

// ---------------------------------------------------------------------------------------------
// Formatting

TEST(FieldFormatTest, RoundHalfEven) {
  // Ties go to the even neighbour, so 2.5 gives 2 and -3.5 gives -4. NaN gives 0, and values
  // beyond the long long range, including infinity and 2^63, saturate at LLONG_MAX or LLONG_MIN.
  // 4503599627370497 is 2^52 + 1, where a double has no fraction left, and must come back
  // unchanged.
  const struct {
    double value;
    long long expected;
  } cases[] = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-3.5, -4},
      {0.5, 0},
      {-0.5, 0},
      {1.5, 2},
      {2.4999, 2},
      {2.6, 3},
      {-2.6, -3},
      {0.0, 0},
      {4503599627370497.0, 4503599627370497LL},
      {std::nan(""), 0},
      {1e300, LLONG_MAX},
      {-1e300, LLONG_MIN},
      {std::numeric_limits<double>::infinity(), LLONG_MAX},
      {-std::numeric_limits<double>::infinity(), LLONG_MIN},
      {9223372036854775808.0, LLONG_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(RoundHalfEven(c.value), c.expected);
  }
}

TEST(FieldFormatTest, FormatHexadecimal) {
  // The value is rounded half to even and written as its 32-bit two's-complement pattern in
  // uppercase without leading zeros, so -1 gives FFFFFFFF and 2.5 gives 2.
  const struct {
    double value;
    std::string expected;
  } cases[] = {
      {500, "1F4"},       {0, "0"},           {255, "FF"},        {171, "AB"},
      {-1, "FFFFFFFF"},   {-500, "FFFFFE0C"}, {2147483647, "7FFFFFFF"},
      {-2147483648.0, "80000000"},            {2.5, "2"},         {3.5, "4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FormatHexadecimal(c.value), c.expected);
  }
}

TEST(FieldFormatTest, FormatTwoDecimals) {
  // The separator replaces only the decimal point. NaN and infinity give 0.00. A negative value
  // that rounds to zero keeps its minus sign, as -0.001 gives -0.00. Near 1e15 doubles are 0.125
  // apart, so 1e15 + 0.3 is stored as 1e15 + 0.25 and prints that way.
  const struct {
    double value;
    std::string separator;
    std::string expected;
  } cases[] = {
      {4.12, ".", "4.12"},
      {-1.5, ".", "-1.50"},
      {0.0, ".", "0.00"},
      {0.04, ".", "0.04"},
      {-0.5, ".", "-0.50"},
      {1234.5, ".", "1234.50"},
      {412.0 / 100, ".", "4.12"},
      {-255.0 / 100, ".", "-2.55"},
      {4.12, ",", "4,12"},
      {-0.5, ",", "-0,50"},
      {std::nan(""), ".", "0.00"},
      {std::numeric_limits<double>::infinity(), ".", "0.00"},
      // Values that are not the nearest double to a whole number of hundredths round as written.
      {0.005, ".", "0.01"},
      {0.015, ".", "0.01"},
      {1.005, ".", "1.00"},
      {2.675, ".", "2.67"},
      {-0.005, ".", "-0.01"},
      {0.1 + 0.2, ".", "0.30"},
      {-0.0, ".", "-0.00"},
      {-0.001, ".", "-0.00"},
      {-1e-300, ".", "-0.00"},
      {99.99, ".", "99.99"},
      {100.0, ".", "100.00"},
      {123456789012.34, ".", "123456789012.34"},
      {-123456789012.34, ".", "-123456789012.34"},
      {999999999999.99, ".", "999999999999.99"},
      {1e12, ".", "1000000000000.00"},
      {1e15 + 0.3, ".", "1000000000000000.25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " with '" + c.separator + "'");
    EXPECT_EQ(FormatTwoDecimals(c.value, c.separator), c.expected);
  }
  EXPECT_EQ(FormatTwoDecimals(21.5), "21.50");  // the default separator is '.'
}

TEST(FieldFormatTest, WriteHundredths) {
  // WriteHundredths writes a whole count of hundredths with a point before the last two digits and
  // returns the number of bytes written. The int64 minimum, which has no positive counterpart,
  // must still come out whole.
  const struct {
    std::int64_t hundredths;
    std::string expected;
  } cases[] = {
      {0, "0.00"},          {5, "0.05"},         {-18, "-0.18"},        {999, "9.99"},
      {1000, "10.00"},      {9999, "99.99"},     {-9999, "-99.99"},     {10000, "100.00"},
      {-123456, "-1234.56"}, {99999999999999, "999999999999.99"},
      {std::numeric_limits<std::int64_t>::min(), "-92233720368547758.08"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hundredths);
    // 32 bytes hold the longest result, the 21 characters written for the int64 minimum.
    char text[32];
    EXPECT_EQ(std::string(text, WriteHundredths(text, c.hundredths)), c.expected);
  }
}

TEST(FieldFormatTest, FormatWholeNumber) {
  // Whole numbers use the same half-to-even rounding, so -2.5 gives -2 and 3.5 gives 4.
  const struct {
    double value;
    std::string expected;
  } cases[] = {{2.5, "2"}, {3.5, "4"}, {-3, "-3"}, {127, "127"}, {0, "0"}, {-2.5, "-2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FormatWholeNumber(c.value), c.expected);
  }
}

TEST(FieldFormatTest, FormatFieldValueUsesEachFieldsFormat) {
  // Field 0 is hexadecimal, fields 1 to 13 are two decimals with the given separator, and fields
  // 14 and 15 are whole numbers. Fields outside 0 to 15 give empty text.
  const struct {
    int field;
    double value;
    std::string separator;
    std::string expected;
  } cases[] = {
      {0, 500, ".", "1F4"},   {0, 500, ",", "1F4"},  {1, 4.12, ".", "4.12"}, {1, 4.12, ",", "4,12"},
      {5, -0.5, ".", "-0.50"}, {13, 0.75, ".", "0.75"}, {14, 3, ".", "3"},    {14, 2.5, ".", "2"},
      {15, 127, ".", "127"},  {15, 127, ",", "127"}, {-1, 1, ".", ""},       {16, 1, ".", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("field " + std::to_string(c.field) + " value " + std::to_string(c.value));
    EXPECT_EQ(FormatFieldValue(c.field, c.value, c.separator), c.expected);
  }
}

TEST(FieldCatalogueTest, CaptionWithUnit) {
  // Each field has a fixed caption, measurements add their unit in brackets, and fields outside 0
  // to 15 give empty text.
  const struct {
    int field;
    std::string expected;
  } cases[] = {
      {0, "Status"},         {1, "Bat 1 Volt [V]"},       {3, "Bat 3 Volt [V]"},     {5, "Bat 2 Temp [C]"},
      {7, "Upper Panel Temp [C]"}, {10, "Panel -Y Temp [C]"}, {13, "Panel +Y Temp [C]"}, {14, "Operation Mode"},
      {15, "RSSI"},          {-1, ""},                    {16, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(CaptionWithUnit(c.field), c.expected);
  }
}

// ---------------------------------------------------------------------------------------------
// LineSplitter

// What a person would call the line: its normalised characters, or "<long>" when it is too long
// to be kept.
std::string Shown(const NormalisedLine& line) {
  // A line longer than kCapacity reports a Length beyond it, so its kept characters are not a
  // faithful picture of it.
  if (line.Length() > NormalisedLine::kCapacity) return "<long>";
  return std::string(line.Characters(1, static_cast<int>(NormalisedLine::kCapacity)));
}

// Feeds the chunks in order to one splitter and collects each line it hands to the callback.
// Without Finish, a last line that has no line end is never handed over.
std::vector<std::string> SplitChunks(const std::vector<std::string>& chunks, bool finish = true) {
  std::vector<std::string> lines;
  LineSplitter splitter([&lines](const NormalisedLine& line) { lines.push_back(Shown(line)); });
  for (const std::string& chunk : chunks) splitter.Feed(chunk);
  if (finish) splitter.Finish();
  return lines;
}

struct SplitCase {
  std::string name;
  std::vector<std::string> chunks;
  std::vector<std::string> lines;
};

class LineSplitterTest : public testing::TestWithParam<SplitCase> {};

// Each case splits its chunks with Finish and compares the lines, shown as their normalised
// characters, with the expected list.
TEST_P(LineSplitterTest, EndsLinesWhereTheInputBoxDoes) { EXPECT_EQ(SplitChunks(GetParam().chunks), GetParam().lines); }

// U+2028 and U+2029 are E2 80 A8 and E2 80 A9, U+FDD0 and U+FDD1 are EF B7 90 and EF B7 91; a
// non-ASCII character that stays in its line shows as the byte 0x80.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineSplitterTest,
    testing::Values(SplitCase{"CrLf", {"A\r\nB\r\n"}, {"A", "B"}}, SplitCase{"Lf", {"A\nB\n"}, {"A", "B"}},
                    SplitCase{"Cr", {"A\rB\r"}, {"A", "B"}},
                    SplitCase{"Mixed", {"A\r\nB\nC\rD"}, {"A", "B", "C", "D"}},
                    SplitCase{"CrThenCrLfIsEmptyLine", {"A\r\r\nB"}, {"A", "", "B"}},
                    SplitCase{"LfCrIsTwoLineEnds", {"A\n\rB"}, {"A", "", "B"}},
                    SplitCase{"EmptyLines", {"\r\n\n\r"}, {"", "", ""}},
                    SplitCase{"CrLfSplitAcrossChunks", {"A\r", "\nB"}, {"A", "B"}},
                    SplitCase{"CrAtChunkEndThenText", {"A\r", "B"}, {"A", "B"}},
                    SplitCase{"CrAtChunkEndThenCr", {"A\r", "\rB"}, {"A", "", "B"}},
                    SplitCase{"CrLfSplitWithEmptyChunkBetween", {"A\r", "", "\nB"}, {"A", "B"}},
                    SplitCase{"LineAcrossChunks", {"AB", "C", "D\r\nE"}, {"ABCD", "E"}},
                    SplitCase{"LineEndAtChunkStart", {"AB", "\nC"}, {"AB", "C"}},
                    SplitCase{"FinalLineWithoutLineEnd", {"A\r\nB"}, {"A", "B"}},
                    SplitCase{"FinalCrAlone", {"A\r"}, {"A"}}, SplitCase{"NoChunks", {}, {}},
                    SplitCase{"EmptyInput", {""}, {}}, SplitCase{"OneLineWithLf", {"A\n"}, {"A"}},
                    SplitCase{"LoneLf", {"\n"}, {""}},
                    SplitCase{"LinesAreNormalised", {"s1 7f\tx\r\n"}, {"S17F\tX"}},
                    SplitCase{"BlanksOnlyIsAnEmptyLine", {"   \nA"}, {"", "A"}},
                    SplitCase{"LineSeparator", {"A\xE2\x80\xA8" "B"}, {"A", "B"}},
                    SplitCase{"ParagraphSeparator", {"A\xE2\x80\xA9" "B\xE2\x80\xA9"}, {"A", "B"}},
                    SplitCase{"FrameStartAndEndMarks", {"A\xEF\xB7\x90" "B\xEF\xB7\x91" "C"}, {"A", "B", "C"}},
                    SplitCase{"CrBeforeParagraphSeparatorIsTwoLineEnds", {"A\r\xE2\x80\xA9" "B"}, {"A", "", "B"}},
                    SplitCase{"SeparatorSplitAcrossChunks", {"A\xE2", "\x80", "\xA9" "B"}, {"A", "B"}},
                    SplitCase{"OtherCharactersStayInTheLine", {"\xC2\xB5" "A\xE2\x80\xAA\xEF\xB7\x92\f\v"}, {"\x80" "A\x80\x80\f\v"}},
                    SplitCase{"NextLineStaysInTheLine", {"A\xC2\x85" "B"}, {"A\x80" "B"}},
                    // A broken sequence: each of its bytes is a character, and what broke it is read afresh.
                    SplitCase{"BrokenSequenceBeforeLf", {"A\xE2\x80\nB"}, {"A\x80\x80", "B"}},
                    SplitCase{"BrokenSequenceBeforeCrLf", {"\xE2", "\r", "\nB"}, {"\x80", "B"}},
                    SplitCase{"SeparatorAfterBrokenSequence", {"\xF0\xE2\x80\xA9" "B"}, {"\x80", "B"}},
                    SplitCase{"UnfinishedSequenceAtTheEnd", {"A\xEF\xB7"}, {"A\x80\x80"}},
                    SplitCase{"SeparatorBytesOutOfOrder", {"\x80\xA9\xE2"}, {"\x80\x80\x80"}}),
    CaseName<SplitCase>);

TEST(LineSplitterChunkingTest, SameLinesWhateverTheChunkSize) {
  // Every chunk size from one byte to the whole text is tried, so each line end and each
  // multi-byte character is cut at every possible position.
  const std::string text = "AB\r\nCD\nEF\rGH\r\r\n\nIJ\r\n\r\nK\xE2\x80\xA9L\xC2\xB5\xEF\xB7\x91M";
  const std::vector<std::string> expected = {"AB", "CD", "EF", "GH", "", "", "IJ", "", "K", "L\x80", "M"};
  for (std::size_t size = 1; size <= text.size(); ++size) {
    SCOPED_TRACE("chunk size " + std::to_string(size));
    std::vector<std::string> chunks;
    for (std::size_t pos = 0; pos < text.size(); pos += size) chunks.push_back(text.substr(pos, size));
    EXPECT_EQ(SplitChunks(chunks), expected);
  }
}

TEST(LineSplitterChunkingTest, LastLineWaitsForFinish) {
  // "B" has no line end after it, so only "A" is handed over before Finish.
  EXPECT_EQ(SplitChunks({"A\r\nB"}, false), std::vector<std::string>{"A"});
}

// Only the first 59 characters of a line can matter, and blanks are not characters: a frame after
// any number of blanks is still a frame, and a line of any length is held in the same few bytes.
TEST(LineSplitterLongLineTest, BlanksOfAnyLengthBeforeAFrame) {
  // Blanks are dropped before counting, so 40 MiB of them still leave the frame as its 59
  // characters. One letter before them makes 60, a long line.
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::string frame = TypicalFrame();
  const std::string noSpaces = TypicalFrame("");
  const std::string blanks(kMiB, ' ');
  const struct {
    std::string name;
    std::size_t blankChunks;  // chunks of 1 MiB of blanks before the frame
    std::string before;
    std::vector<std::string> lines;
  } cases[] = {
      {"frame after 40 MiB of blanks", 40, "", {noSpaces, "S17F000000"}},
      {"frame after blanks and one more character", 3, "X", {"<long>", "S17F000000"}},
      {"blanks only", 2, "", {"", "S17F000000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    LineSplitter splitter([&lines](const NormalisedLine& line) { lines.push_back(Shown(line)); });
    splitter.Feed(c.before);
    for (std::size_t i = 0; i < c.blankChunks; ++i) splitter.Feed(blanks);
    // The "blanks only" case feeds no frame, so its first line is empty.
    if (c.name != "blanks only") splitter.Feed(frame);
    // The RSSI line after the first line shows the splitter starts the next line afresh, whatever
    // came before.
    splitter.Feed("\r\n" + RssiLine(0x7F));
    splitter.Finish();
    EXPECT_EQ(lines, c.lines);
  }
}

// A raw line is normalised a few hundred bytes at a time; the blanks before a frame may span many
// such pieces, and a piece may end on a blank or in the middle of a non-ASCII character.
TEST(NormalisedLineTest, BlanksOfAnyLengthBeforeAFrameFromARawLine) {
  // Blank counts on both sides of 256 and 512, and far beyond, move where the blanks end relative
  // to a piece. A micro sign after the blanks adds one character, making 60 and no frame.
  for (const std::size_t blanks : {255, 256, 257, 300, 512, 1000, 100000}) {
    for (const std::string_view between : {"", "\xC2\xB5"}) {
      SCOPED_TRACE(std::to_string(blanks) + " blanks" + (between.empty() ? "" : " and a micro sign"));
      const std::string raw = std::string(blanks, ' ') + std::string(between) + TypicalFrame();
      const NormalisedLine line(raw);
      EXPECT_EQ(line.Length(), between.empty() ? 59u : 60u);
      EXPECT_EQ(DecodeLine(raw).kind, between.empty() ? LineKind::Frame : LineKind::Other);
    }
  }
}

TEST(LineSplitterLongLineTest, ALongLineIsNoTelemetryWhateverFollows) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // Eight MiB of letters, NUL bytes or micro signs, each kept as a character, make one line far
  // past capacity. The frame fed after them joins that line, and its LF ends it.
  const struct {
    std::string name;
    std::string chunk;  // fed 8 times
  } cases[] = {
      {"letters", std::string(kMiB, 'A')},
      {"NUL bytes, as from /dev/zero", std::string(kMiB, '\0')},
      {"non-ASCII characters", [] {
         std::string text;
         while (text.size() < kMiB) text += "\xC2\xB5";
         return text;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    std::vector<std::size_t> lengths;
    LineSplitter splitter([&](const NormalisedLine& line) {
      lines.push_back(Shown(line));
      lengths.push_back(line.Length());
    });
    for (int i = 0; i < 8; ++i) splitter.Feed(c.chunk);
    splitter.Feed(TypicalFrame() + "\n");
    splitter.Finish();
    EXPECT_EQ(lines, std::vector<std::string>{"<long>"}) << "the frame is part of the long line";
    // A long line reports Length 60 however long it is, one past the 59 characters kept.
    EXPECT_EQ(lengths, std::vector<std::size_t>{60});
  }
}

// ---------------------------------------------------------------------------------------------
// The input box's text as the decoder gets it: every line end a person sees becomes CR LF

TEST(WithCrLfLineEndsTest, EveryLineEndBecomesCrLfAndNothingElseChanges) {
  // CR LF, lone LF, lone CR and the four separator characters each become one CR LF, and an LF CR
  // pair is two line ends. Other bytes, including a cut or stray part of a sequence, are copied
  // unchanged.
  const struct {
    std::string name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"empty", "", ""},
      {"no line end", "A B", "A B"},
      {"CR LF stays one", "A\r\nB", "A\r\nB"},
      {"LF alone", "A\nB", "A\r\nB"},
      {"CR alone", "A\rB", "A\r\nB"},
      {"LF CR is two", "A\n\rB", "A\r\n\r\nB"},
      {"U+2028", "A\xE2\x80\xA8" "B", "A\r\nB"},
      {"U+2029", "A\xE2\x80\xA9" "B", "A\r\nB"},
      {"U+FDD0 and U+FDD1", "\xEF\xB7\x90" "A\xEF\xB7\x91", "\r\nA\r\n"},
      {"a last line end keeps the empty line after it", "A\n", "A\r\n"},
      {"NEL, form feed, vertical tab, U+FDD2 stay", "A\xC2\x85\f\v\xEF\xB7\x92" "B", "A\xC2\x85\f\v\xEF\xB7\x92" "B"},
      {"U+2027 and U+202A stay", "\xE2\x80\xA7\xE2\x80\xAA", "\xE2\x80\xA7\xE2\x80\xAA"},
      {"a cut U+2028 at the end stays", "A\xE2\x80", "A\xE2\x80"},
      {"a stray lead byte before U+2029", "\xE2\xE2\x80\xA9", "\xE2\r\n"},
      {"NUL stays", std::string("A\0B", 3), std::string("A\0B", 3)},
  };
  // out starts non-empty and is reused across cases, so WithCrLfLineEnds must replace its content
  // rather than append to it.
  std::string out = "left over from before";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WithCrLfLineEnds(c.text, out);
    EXPECT_EQ(out, c.expected);
  }
}

// ---------------------------------------------------------------------------------------------
// CSV rows

TEST(CsvTest, Headers) {
  // Both headers begin with a row number and the input line number, then give the fields' captions
  // with units.
  EXPECT_EQ(CsvHeader(CsvKind::Frames),
            "frame,line,Status,Bat 1 Volt [V],Bat 2 Volt [V],Bat 3 Volt [V],Bat 1 Temp [C],Bat 2 Temp [C],"
            "Bat 3 Temp [C],Upper Panel Temp [C],Lower Panel Temp [C],Inside Temp [C],Panel -Y Temp [C],"
            "Panel +X Temp [C],Panel -X Temp [C],Panel +Y Temp [C],Operation Mode");
  EXPECT_EQ(CsvHeader(CsvKind::Rssi), "reading,line,RSSI");
}

TEST(CsvTest, WriterNumbersRowsAndInputLines) {
  const std::vector<std::string> lines = {"junk", TypicalFrame(), RssiLine(0x7F), "", FrameWith(14, "X"),
                                          "s1 0a 00 00 00"};
  const struct {
    CsvKind kind;
    std::string rows;
    long long count;
  } cases[] = {
      {CsvKind::Frames,
       "1,2,1F4,4.12,3.98,4.05,21.50,18.75,20.10,-0.50,3.25,19.90,1.10,-1.20,0.75,0.06,3\n"
       "2,5,1F4,4.12,3.98,4.05,21.50,18.75,20.10,-0.50,3.25,19.90,1.10,-1.20,0.75,0.06,0\n",
       2},
      {CsvKind::Rssi, "1,3,127\n2,6,10\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CsvHeader(c.kind));
    std::ostringstream out;
    // Each writer keeps only lines of its own kind, and its output is the header line followed by
    // one row per kept line.
    TelemetryCsvWriter writer(out, c.kind);
    for (const std::string& line : lines) writer.AddLine(line);
    EXPECT_EQ(out.str(), CsvHeader(c.kind) + "\n" + c.rows);
    // RowsWritten counts only the rows of the writer's kind, not the input lines.
    EXPECT_EQ(writer.RowsWritten(), c.count);
  }
}

// Measurements in every shape a field can take: plain whole numbers are written from their digits,
// all others through their value, and both must give what the value box shows.
TEST(CsvTest, MeasurementsOfEveryShape) {
  // Field 7 sits between typical neighbours. "-000" is a plain whole number written from its
  // digits, so it gives 0.00 without the minus sign FormatTwoDecimals would keep for -0.0. "-.50"
  // reads -0.5 and gives -0.01, as -0.005 does through FormatTwoDecimals, and "1-23" reads 1 and
  // gives 0.01.
  const struct {
    std::string text;
    std::string cell;
  } cases[] = {
      {"0412", "4.12"}, {"-018", "-0.18"}, {"+012", "0.12"}, {"-000", "0.00"}, {"9999", "99.99"},
      {"12.5", "0.12"}, {"1E02", "1.00"}, {"&H1F", "0.31"}, {"T412", "0.00"}, {"04T2", "0.04"},
      {"-.50", "-0.01"}, {"1-23", "0.01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::ostringstream out;
    TelemetryCsvWriter writer(out, CsvKind::Frames);
    writer.AddLine(FrameWith(7, c.text));
    EXPECT_EQ(out.str(), CsvHeader(CsvKind::Frames) + "\n1,1,1F4,4.12,3.98,4.05,21.50,18.75,20.10," + c.cell +
                             ",3.25,19.90,1.10,-1.20,0.75,0.06,3\n");
  }
}

}  // namespace
}  // namespace korvatelis
