#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "receiver/audio_file_reader.h"
#include "receiver/cw_receiver.h"
#include "receiver/decimator.h"
#include "receiver/evidence_path_reader.h"
#include "receiver/frame_assembler.h"
#include "receiver/frame_shape.h"
#include "receiver/group_collector.h"
#include "receiver/group_reader.h"
#include "receiver/group_signal.h"
#include "receiver/keying_detector.h"
#include "receiver/morse_table.h"
#include "receiver/phase_reference.h"
#include "receiver/speed_tracker.h"
#include "receiver/tone_tracker.h"
#include "testaudio/live_reception.h"
#include "testaudio/synthetic_beacon.h"
#include "testaudio/wav_writer.h"

namespace korvatelis {
namespace {

constexpr const char* kFrameA = "6FBE02 1203 3639 4365 8205 4454 1787 3065 8808 1086 4694 -623 7840 6967 2";
constexpr const char* kFrameB = "47C311 9029 -150 9292 5055 -952 1549 4507 -615 0589 -418 3516 3576 -866 6";

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

std::size_t CharactersWithoutBlanks(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }));
}

// ---- Morse table ----

TEST(MorseTable, EveryCharacterComesBackFromItsCode) {
  for (const MorseSymbol& symbol : MorseAlphabet()) {
    SCOPED_TRACE(symbol.character);
    EXPECT_EQ(MorseCode(symbol.character), symbol.code);
    EXPECT_EQ(CharacterForMorse(symbol.code), symbol.character);
  }
}

TEST(MorseTable, KnownCodesAndOddInput) {
  EXPECT_EQ(MorseCode('0'), "-----");
  EXPECT_EQ(MorseCode('9'), "----.");
  EXPECT_EQ(MorseCode('-'), "-....-");
  EXPECT_EQ(MorseCode('F'), "..-.");
  EXPECT_EQ(MorseCode('f'), "..-.");
  EXPECT_EQ(MorseCode('#'), "");
  EXPECT_EQ(MorseCode('\0'), "");
  EXPECT_EQ(CharacterForMorse("...--"), '3');
  EXPECT_EQ(CharacterForMorse(""), '\0');
  EXPECT_EQ(CharacterForMorse("........"), '\0');
  EXPECT_EQ(CharacterForMorse("x"), '\0');
}

TEST(FrameShape, GroupsOfAFrame) {
  EXPECT_TRUE(TextFitsGroupShape("6FBE02", GroupShape::Status));
  EXPECT_FALSE(TextFitsGroupShape("6FBG02", GroupShape::Status));
  EXPECT_FALSE(TextFitsGroupShape("6FBE0", GroupShape::Status));
  EXPECT_TRUE(TextFitsGroupShape("-623", GroupShape::Measurement));
  EXPECT_FALSE(TextFitsGroupShape("A623", GroupShape::Measurement));
  EXPECT_FALSE(TextFitsGroupShape("06230", GroupShape::Measurement));
  // A measurement's sign stands before its digits, never among them.
  EXPECT_FALSE(TextFitsGroupShape("62-3", GroupShape::Measurement));
  EXPECT_FALSE(TextFitsGroupShape("-6-3", GroupShape::Measurement));
  EXPECT_TRUE(TextFitsGroupShape("7", GroupShape::Mode));
  EXPECT_FALSE(TextFitsGroupShape("-", GroupShape::Mode));
  EXPECT_FALSE(TextFitsGroupShape("", GroupShape::Mode));
}

// ---- Frame assembly ----

struct AssemblyCase {
  const char* name;
  std::vector<std::string> groups;  // "|" before a group marks a break before it
  std::vector<std::string> lines;
};

void PrintTo(const AssemblyCase& c, std::ostream* out) { *out << c.name; }

class FrameAssembly : public testing::TestWithParam<AssemblyCase> {};

// Groups as received: "|G" follows a break; "A+B" is one group that could also be cut into A and B
// (a missed word gap); "A~B" is two groups, A and B, that could also be one (a word gap too many).
std::vector<std::string> Assemble(const std::vector<std::string>& groups) {
  std::vector<std::string> lines;
  FrameAssembler assembler([&lines](BeaconLine line) { lines.push_back(line.text); });
  for (const std::string& text : groups) {
    const bool afterBreak = !text.empty() && text.front() == '|';
    const std::string group = afterBreak ? text.substr(1) : text;
    if (const std::size_t plus = group.find('+'); plus != std::string::npos) {
      ReceivedGroup merged = ReceivedGroupFromText(group.substr(0, plus) + group.substr(plus + 1), afterBreak);
      merged.split = {ReceivedGroupFromText(group.substr(0, plus), afterBreak), ReceivedGroupFromText(group.substr(plus + 1))};
      assembler.Add(std::move(merged));
    } else if (const std::size_t tilde = group.find('~'); tilde != std::string::npos) {
      assembler.Add(ReceivedGroupFromText(group.substr(0, tilde), afterBreak));
      ReceivedGroup second = ReceivedGroupFromText(group.substr(tilde + 1));
      second.joinedWithPrevious = {ReceivedGroupFromText(group.substr(0, tilde) + group.substr(tilde + 1), afterBreak)};
      assembler.Add(std::move(second));
    } else {
      assembler.Add(ReceivedGroupFromText(group, afterBreak));
    }
  }
  assembler.Finish();
  return lines;
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<std::string> WithBreakAt(std::vector<std::string> groups, std::size_t index) {
  groups[index] = "|" + groups[index];
  return groups;
}

std::vector<std::string> Replaced(std::vector<std::string> groups, std::size_t index, std::string group) {
  groups[index] = std::move(group);
  return groups;
}

const std::vector<std::string> kGroupsA = Words(kFrameA);
const std::vector<std::string> kGroupsB = Words(kFrameB);

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameAssembly,
    testing::Values(
        AssemblyCase{"BackToBack", Concat({kGroupsA, kGroupsB}), {kFrameA, kFrameB}},
        AssemblyCase{"CallSignBetween", Concat({kGroupsA, {"DE", "OH2KOR"}, kGroupsB}), {kFrameA, "DE OH2KOR", kFrameB}},
        AssemblyCase{"CallSignBeforeAndAfter", Concat({{"VVV"}, kGroupsA, {"DE", "OH2KOR"}}), {"VVV", kFrameA, "DE OH2KOR"}},
        // A dropout between groups 7 and 8: no frame, the pieces are other text.
        AssemblyCase{"DropoutInTheMiddle",
                     Concat({WithBreakAt(kGroupsA, 7), kGroupsB}),
                     {"6FBE02 1203 3639 4365 8205 4454 1787", "3065 8808 1086 4694 -623 7840 6967 2", kFrameB}},
        // One character lost: 58 characters; one too many: 60. Neither is a frame.
        AssemblyCase{"FiftyEightCharacters",
                     Concat({Replaced(kGroupsA, 5, "454"), kGroupsB}),
                     {"6FBE02 1203 3639 4365 8205 454 1787 3065 8808 1086 4694 -623 7840 6967 2", kFrameB}},
        AssemblyCase{"SixtyCharacters",
                     Concat({Replaced(kGroupsA, 5, "44554"), kGroupsB}),
                     {"6FBE02 1203 3639 4365 8205 44554 1787 3065 8808 1086 4694 -623 7840 6967 2", kFrameB}},
        // A letter where only digits may stand breaks the frame; its 59 characters go on two lines.
        AssemblyCase{"LetterInAMeasurement",
                     Concat({Replaced(kGroupsA, 3, "43E5"), kGroupsB}),
                     {"6FBE02 1203 3639 43E5 8205 4454 1787", "3065 8808 1086 4694 -623 7840 6967 2", kFrameB}},
        // The mode digit missing: the next frame's status word is no mode digit.
        AssemblyCase{"ModeMissing",
                     Concat({std::vector<std::string>(kGroupsA.begin(), kGroupsA.end() - 1), kGroupsB}),
                     {"6FBE02 1203 3639 4365 8205 4454 1787 3065 8808 1086 4694 -623 7840 6967", kFrameB}},
        // The receiver missed a word gap, or heard one inside a group: the other cut fits the frame.
        AssemblyCase{"MissedWordGap", Concat({Replaced(Replaced(kGroupsA, 4, "8205+4454"), 5, "1787"), {}}),
                     {"6FBE02 1203 3639 4365 8205 4454 1787 1787 3065 8808 1086 4694 -623 7840 6967 2"}},
        AssemblyCase{"WordGapTooMany", Concat({Replaced(kGroupsA, 3, "4~365"), kGroupsB}), {kFrameA, kFrameB}},
        AssemblyCase{"MissedWordGapBeforeTheModeDigit",
                     Concat({std::vector<std::string>(kGroupsA.begin(), kGroupsA.begin() + 13), {"6967+2"}}),
                     {"6FBE02 1203 3639 4365 8205 4454 1787 3065 8808 1086 4694 -623 7840 6967 2"}},
        AssemblyCase{"MissedWordGapBetweenFrames",
                     Concat({std::vector<std::string>(kGroupsA.begin(), kGroupsA.end() - 1), {"2+47C311"},
                             std::vector<std::string>(kGroupsB.begin() + 1, kGroupsB.end())}),
                     {kFrameA, kFrameB}},
        // Other cuts that do not fit change nothing.
        AssemblyCase{"CutsThatDoNotFit",
                     Concat({std::vector<std::string>(kGroupsA.begin(), kGroupsA.begin() + 4), {"8205+44"},
                             std::vector<std::string>(kGroupsA.begin() + 6, kGroupsA.end()), {"DE~OH2KOR"}}),
                     {"6FBE02 1203 3639 4365 820544 1787 3065 8808 1086 4694 -623 7840 6967 2 DE OH2KOR"}},
        AssemblyCase{"FrameCutShortAtTheEnd",
                     Concat({kGroupsA, std::vector<std::string>(kGroupsB.begin(), kGroupsB.begin() + 4)}),
                     {kFrameA, "47C311 9029 -150 9292"}}),
    [](const testing::TestParamInfo<AssemblyCase>& param) { return std::string(param.param.name); });

TEST_P(FrameAssembly, CutsFramesByShape) { EXPECT_EQ(Assemble(GetParam().groups), GetParam().lines); }

TEST(FrameAssembler, OtherTextOfFrameLengthIsSplitSoItCannotReadAsAFrame) {
  // 15 groups with 59 characters that fail the shape (a letter in the mode group).
  const std::vector<std::string> groups = Replaced(kGroupsA, 14, "E");
  const std::vector<std::string> lines = Assemble(groups);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0], "6FBE02 1203 3639 4365 8205 4454 1787");
  EXPECT_EQ(lines[1], "3065 8808 1086 4694 -623 7840 6967 E");
  // One unbroken group of 59 characters, too.
  const std::vector<std::string> single = Assemble({std::string(59, 'E')});
  ASSERT_EQ(single.size(), 2U);
  EXPECT_EQ(single[0] + single[1], std::string(59, 'E'));
}

TEST(FrameAssembler, KnowsWhenTheNextGroupEndsAFrame) {
  // The receiver reads the frame's last group early only when it truly comes next; a frame line
  // comes out the moment that group arrives.
  std::vector<std::string> lines;
  FrameAssembler assembler([&lines](BeaconLine line) { lines.push_back(line.text); });
  EXPECT_FALSE(assembler.NextGroupEndsFrame());
  assembler.Add(ReceivedGroupFromText("DE"));  // other text: no frame in the making
  for (std::size_t i = 0; i + 1 < kGroupsA.size(); ++i) {
    EXPECT_FALSE(assembler.NextGroupEndsFrame()) << "after " << i << " groups";
    assembler.Add(ReceivedGroupFromText(kGroupsA[i]));
  }
  EXPECT_TRUE(assembler.NextGroupEndsFrame());
  EXPECT_TRUE(lines.empty());
  assembler.Add(ReceivedGroupFromText(kGroupsA.back()));
  EXPECT_EQ(lines, (std::vector<std::string>{"DE", kFrameA}));
  EXPECT_FALSE(assembler.NextGroupEndsFrame());
  // Fourteen groups, the last of which fits only when joined with the next: not yet.
  for (std::size_t i = 0; i + 2 < kGroupsB.size(); ++i) assembler.Add(ReceivedGroupFromText(kGroupsB[i]));
  assembler.Add(ReceivedGroupFromText("-8"));
  EXPECT_FALSE(assembler.NextGroupEndsFrame());
}

TEST(FrameAssembler, UncertainCharactersAreNamedByTheirPlaceInTheLine) {
  std::vector<BeaconLine> lines;
  FrameAssembler assembler([&lines](BeaconLine line) { lines.push_back(std::move(line)); });
  for (std::size_t i = 0; i < kGroupsA.size(); ++i) {
    ReceivedGroup group = ReceivedGroupFromText(kGroupsA[i]);
    if (i == 1) group.shaped[static_cast<int>(GroupShape::Measurement)]->uncertain[2] = true;  // "1203": the '0'
    assembler.Add(std::move(group));
  }
  ReceivedGroup callSign = ReceivedGroupFromText("DE");
  callSign.free.uncertain[1] = true;
  assembler.Add(std::move(callSign));
  assembler.Finish();
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].text, kFrameA);
  EXPECT_EQ(lines[0].uncertain, std::vector<std::size_t>{9});
  EXPECT_EQ(lines[0].text[9], '0');
  EXPECT_EQ(lines[1].text, "DE");
  EXPECT_EQ(lines[1].uncertain, std::vector<std::size_t>{1});
}

class StatusWordInDoubt : public testing::TestWithParam<std::size_t> {};

INSTANTIATE_TEST_SUITE_P(CertainCharacters, StatusWordInDoubt, testing::Values(0, 1));

TEST_P(StatusWordInDoubt, PutsEveryFieldInDoubtOnlyWhenNoCharacterOfItIsCertain) {
  std::vector<BeaconLine> lines;
  FrameAssembler assembler([&lines](BeaconLine line) { lines.push_back(std::move(line)); });
  const std::size_t certain = GetParam();
  for (std::size_t i = 0; i < kGroupsA.size(); ++i) {
    ReceivedGroup group = ReceivedGroupFromText(kGroupsA[i]);
    if (i == 0) {
      std::vector<bool>& flags = group.shaped[static_cast<int>(GroupShape::Status)]->uncertain;
      std::fill(flags.begin() + static_cast<std::ptrdiff_t>(certain), flags.end(), true);
    }
    assembler.Add(std::move(group));
  }
  assembler.Finish();
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0].text, kFrameA);
  std::vector<std::size_t> expected;
  for (std::size_t i = 0; i < lines[0].text.size(); ++i) {
    if (lines[0].text[i] != ' ' && (certain == 0 || (i >= certain && i < 6))) expected.push_back(i);
  }
  EXPECT_EQ(lines[0].uncertain, expected);
}

// ---- Decimation ----

double ToneGainThroughDecimator(int rate, double frequency) {
  Decimator decimator(DecimationFactorFor(rate));
  std::vector<float> input(static_cast<std::size_t>(rate));
  for (std::size_t n = 0; n < input.size(); ++n) {
    input[n] = static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(n) / rate));
  }
  std::vector<float> output;
  decimator.Process(input, output);
  double power = 0.0;
  for (std::size_t n = output.size() / 4; n < output.size(); ++n) power += output[n] * output[n];
  return std::sqrt(2.0 * power / static_cast<double>(output.size() - output.size() / 4));
}

// Per-tick evidence of keyed text at 10 ticks a unit: +2 while keyed, -2 while not, with 3 units of
// silence either side. In `keying`, '.' and '-' are elements (each followed by a unit's gap), ' ' a
// letter gap, '=' a mark of 1.8 units, ',' and ';' a dit and a dah with a quarter of the evidence,
// '_' a dip of 4 ticks
// inside a mark (no gap before it), '^' a blip of noise half a unit long (no gap after it), and a
// digit d after an element stretches it to (5 + d) tenths of its length.
std::vector<float> EvidenceOf(const std::string& keying) {
  constexpr int kUnit = 10;
  std::vector<float> ticks(3 * kUnit, -2.0F);
  for (std::size_t i = 0; i < keying.size(); ++i) {
    const char c = keying[i];
    if (c == ' ') ticks.insert(ticks.end(), 2 * kUnit, -2.0F);
    if (c == '_') ticks.insert(ticks.end(), 4, -2.0F);
    if (c == '^') ticks.insert(ticks.end(), kUnit / 2, 2.0F);
    if (c != '.' && c != '-' && c != '=' && c != ',' && c != ';') continue;
    double stretch = 1.0;
    if (i + 1 < keying.size() && keying[i + 1] >= '0' && keying[i + 1] <= '9') stretch = (5 + keying[i + 1] - '0') / 10.0;
    const double units = c == '-' || c == ';' ? 3.0 : (c == '=' ? 1.8 : 1.0);
    const float evidence = c == ',' || c == ';' ? 0.5F : 2.0F;
    ticks.insert(ticks.end(), static_cast<std::size_t>(std::lround(units * kUnit * stretch)), evidence);
    const std::size_t next = i + (stretch != 1.0 ? 2 : 1);
    if (next >= keying.size() || keying[next] != '_') ticks.insert(ticks.end(), kUnit, -2.0F);
  }
  ticks.insert(ticks.end(), 3 * kUnit, -2.0F);
  return ticks;
}

struct EvidenceCase {
  const char* name;
  std::string keying;
  GroupShape shape;
  std::optional<std::string> text;  // nothing: no reading in that shape explains the evidence
};

class EvidencePath : public ::testing::TestWithParam<EvidenceCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, EvidencePath,
    ::testing::Values(
        EvidenceCase{"CleanMeasurement", ".---- ..--- ...-- ....-", GroupShape::Measurement, "1234"},
        // A dah cut in two by a short fade stays one dah.
        EvidenceCase{"DahWithADip", ".---- ..---0_-0 ...-- ....-", GroupShape::Measurement, "1234"},
        EvidenceCase{"HandKeyed", "-3-8-4-7- --8.3.8.3 ---7.8.4 -8--3-.", GroupShape::Measurement, "0789"},
        EvidenceCase{"NegativeMeasurement", "-....- ----- ..... ----.", GroupShape::Measurement, "-059"},
        EvidenceCase{"ModeDigit", "..---", GroupShape::Mode, "2"},
        EvidenceCase{"StatusWord", "-.-. ..... .- ----- -... -..", GroupShape::Status, "C5A0BD"},
        // Three digits cannot spell a four-digit measurement without making up marks.
        EvidenceCase{"TooFewCharacters", ".---- ..--- ...--", GroupShape::Measurement, std::nullopt},
        EvidenceCase{"Silence", "", GroupShape::Mode, std::nullopt}),
    [](const ::testing::TestParamInfo<EvidenceCase>& param) { return std::string(param.param.name); });

TEST_P(EvidencePath, ReadsTheShapeFromTheEvidence) {
  const EvidencePathReader reader(EvidenceOf(GetParam().keying), 10.0);
  const std::optional<GroupReading> reading = reader.ReadShape(GetParam().shape, std::max(0.0, reader.FreeScore() - 10.0), 3.0);
  ASSERT_EQ(reading.has_value(), GetParam().text.has_value());
  if (!reading) return;
  EXPECT_EQ(reading->text, *GetParam().text);
  EXPECT_EQ(reading->uncertain, std::vector<bool>(reading->text.size(), false));
}

TEST(EvidencePath, ACharacterWithAnElementBetweenDitAndDahIsUncertain) {
  const EvidencePathReader reader(EvidenceOf(".---- ..--- ....= ....-"), 10.0);  // the third a 4 or a 5
  const std::optional<GroupReading> reading = reader.ReadShape(GroupShape::Measurement, 0.0, 3.0);
  ASSERT_TRUE(reading.has_value());
  EXPECT_EQ(reading->text.substr(0, 2), "12");
  EXPECT_NE(std::string_view("45").find(reading->text[2]), std::string_view::npos);
  EXPECT_EQ(reading->text[3], '4');
  EXPECT_EQ(reading->uncertain, (std::vector<bool>{false, false, true, false}));
}

TEST(EvidencePath, FreeReadingExplainsTextNoShapeHas) {
  const EvidencePathReader reader(EvidenceOf("-.. ."), 10.0);  // "DE": 6 units keyed, 20 a unit
  EXPECT_DOUBLE_EQ(reader.FreeScore(), 120.0);
  EXPECT_FALSE(reader.ReadShape(GroupShape::Mode, reader.FreeScore() - 10.0, 3.0).has_value());
}

struct SenderCase {
  const char* name;
  double evenness;
  bool heldCloser;  // lengths off their ideal cost more than for hand keying
};

class EvidencePathSender : public ::testing::TestWithParam<SenderCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, EvidencePathSender,
    ::testing::Values(SenderCase{"Hand", 0.0, false}, SenderCase{"Keyer", 1.0, true}, SenderCase{"BetweenThem", 0.5, true},
                      SenderCase{"BeyondAKeyer", 7.0, true}, SenderCase{"Nonsense", -1.0, false},
                      SenderCase{"NotANumber", std::nan(""), false}),
    [](const ::testing::TestParamInfo<SenderCase>& param) { return std::string(param.param.name); });

// A keyer's lengths stray little, so lengths far from their ideal are less likely from it than from
// a hand; lengths at their ideal cost nothing from either.
TEST_P(EvidencePathSender, HoldsLengthsCloserToTheirIdealTheMoreEvenlyTheSenderKeys) {
  const std::string ideal = ".---- ..--- ...-- ....-";
  const std::string uneven = ".3-7-4-7- ..3-7--4 .7.4.-8- ....4-6";
  const auto score = [](const std::string& keying, double evenness) {
    return EvidencePathReader(EvidenceOf(keying), 10.0, evenness).FreeScore();
  };
  const double evenness = GetParam().evenness;
  EXPECT_DOUBLE_EQ(score(ideal, evenness), score(ideal, 0.0));
  if (GetParam().heldCloser) {
    EXPECT_LT(score(uneven, evenness), score(uneven, 0.0) - 1.0);
  } else {
    EXPECT_DOUBLE_EQ(score(uneven, evenness), score(uneven, 0.0));
  }
  EXPECT_GE(score(uneven, evenness), score(uneven, 1.0)) << "held no closer than for a keyer";
  const EvidencePathReader reader(EvidenceOf(uneven), 10.0, evenness);
  const std::optional<GroupReading> reading = reader.ReadShape(GroupShape::Measurement, 0.0, 3.0);
  ASSERT_TRUE(reading.has_value());
  EXPECT_EQ(reading->text, "1234");
}

struct SilenceCase {
  const char* name;
  bool faintAfter;  // the faint stretch after the last dit, else before the first
  EvidencePathReader::SilenceAround silence;
  std::string expected;
};

void PrintTo(const SilenceCase& c, std::ostream* out) { *out << c.name; }

class SilenceAroundAGroup : public testing::TestWithParam<SilenceCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, SilenceAroundAGroup,
    testing::Values(SilenceCase{"AfterNotKnown", true, {}, "4"}, SilenceCase{"WordGapSeenAfter", true, {std::nullopt, 30.0}, "5"},
                    SilenceCase{"LongSilenceAfter", true, {std::nullopt, 100.0}, "4"},
                    SilenceCase{"BeforeNotKnown", false, {}, "6"}, SilenceCase{"WordGapSeenBefore", false, {40.0, std::nullopt}, "5"},
                    SilenceCase{"LongSilenceBefore", false, {100.0, std::nullopt}, "6"}),
    [](const testing::TestParamInfo<SilenceCase>& param) { return std::string(param.param.name); });

// A "5" with two units of faint evidence beside it, which a dah in place of its last (or first) dit
// would explain: a "4" (or a "6") unless the word gap seen beside the group leaves no room for it.
// Silence longer than a word gap costs nothing.
TEST_P(SilenceAroundAGroup, LeavesWordGapsTheirLength) {
  std::vector<float> evidence = EvidenceOf(".....");  // the first dit at ticks 30 to 40, the last ending at 120
  const std::size_t faint = GetParam().faintAfter ? 120 : 10;
  std::fill(evidence.begin() + static_cast<std::ptrdiff_t>(faint), evidence.begin() + static_cast<std::ptrdiff_t>(faint + 20), 0.05F);
  const EvidencePathReader reader(evidence, 10.0, 0.0, GetParam().silence);
  const std::optional<GroupReading> reading = reader.ReadShape(GroupShape::Mode, -100.0, 0.0);
  ASSERT_TRUE(reading.has_value());
  EXPECT_EQ(reading->text, GetParam().expected);
}

struct RunTogetherCase {
  const char* name;
  std::string keying;
  std::vector<GroupShape> shapes;
  OtherText other;
  std::optional<std::vector<std::string>> texts;  // nothing: the evidence holds no such groups
};

void PrintTo(const RunTogetherCase& c, std::ostream* out) { *out << c.name; }

class GroupsRunTogether : public ::testing::TestWithParam<RunTogetherCase> {};

// "  ^ " is a word gap (7.5 units) with a blip of noise in it, which leaves gaps of 5 and 2 units:
// no word gap for a hard decision; " ^  " leaves 3 and 4 units.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupsRunTogether,
    ::testing::Values(
        RunTogetherCase{"TwoMeasurements", ".---- ..--- ...-- ....-  ^ -.... --... ---.. ----.",
                        {GroupShape::Measurement, GroupShape::Measurement}, OtherText::None, {{"1234", "6789"}}},
        RunTogetherCase{"ThreeMeasurements", ".---- ..--- ...-- ....-   -.... --... ---.. ----.  ^ ..... ....- ...-- ..---",
                        {GroupShape::Measurement, GroupShape::Measurement, GroupShape::Measurement}, OtherText::None,
                        {{"1234", "6789", "5432"}}},
        RunTogetherCase{"ModeDigitAndTheNextStatusWord", "..---  ^ -.-. ..... .- ----- -... -..",
                        {GroupShape::Mode, GroupShape::Status}, OtherText::None, {{"2", "C5A0BD"}}},
        RunTogetherCase{"CallSignRunIntoTheStatusWord", "--- .... ..--- -.- --- .-.  ^ -.-. ..... .- ----- -... -..",
                        {GroupShape::Status}, OtherText::Before, {{"OH2KOR", "C5A0BD"}}},
        RunTogetherCase{"CallSignRunIntoTheModeDigit", "-....- ----- ..--- ----.  ^ ....- ^  -.. .",
                        {GroupShape::Measurement, GroupShape::Mode}, OtherText::After, {{"-029", "4", "DE"}}},
        // Without room for other text, the call sign's signal stays unexplained.
        RunTogetherCase{"CallSignAfterTheModeDigitIsNoGroup", "....- ^  -.. .", {GroupShape::Mode}, OtherText::None,
                        std::nullopt},
        // Four digits are one measurement: cutting them into two would make up characters.
        RunTogetherCase{"OneMeasurementIsNoTwo", ".---- ..--- ...-- ....-",
                        {GroupShape::Measurement, GroupShape::Measurement}, OtherText::None, std::nullopt}),
    [](const ::testing::TestParamInfo<RunTogetherCase>& param) { return std::string(param.param.name); });

TEST_P(GroupsRunTogether, AreReadApartAtTheirWordGaps) {
  const EvidencePathReader reader(EvidenceOf(GetParam().keying), 10.0);
  const std::optional<std::vector<GroupReading>> readings =
      reader.ReadShapes(GetParam().shapes, GetParam().other, reader.FreeScore(true) - 16.0, 3.0);
  ASSERT_EQ(readings.has_value(), GetParam().texts.has_value());
  if (!readings) return;
  std::vector<std::string> texts;
  for (const GroupReading& reading : *readings) {
    texts.push_back(reading.text);
    EXPECT_EQ(reading.uncertain, std::vector<bool>(reading.text.size(), false)) << reading.text;
  }
  EXPECT_EQ(texts, *GetParam().texts);
}

// The runs of ticks whose evidence is above `threshold`, as a hard decision would mark them.
std::vector<GroupSignal::Mark> MarksAbove(const std::vector<float>& evidence, float threshold) {
  std::vector<GroupSignal::Mark> marks;
  for (int tick = 0; tick < static_cast<int>(evidence.size()); ++tick) {
    if (evidence[static_cast<std::size_t>(tick)] <= threshold) continue;
    if (marks.empty() || marks.back().end != tick) marks.push_back({tick, tick});
    marks.back().end = tick + 1;
  }
  return marks;
}

// A group as the receiver reads it from evidence, the hard decision's marks where the evidence is
// positive.
ReceivedGroup GroupFromEvidence(const std::string& keying) {
  GroupSignal signal;
  signal.keyDown = EvidenceOf(keying);
  signal.unitTicks = 10.0;
  signal.marks = MarksAbove(signal.keyDown, 0.0F);
  return ReadGroup(std::move(signal));
}

struct WeakCharacterCase {
  const char* name;
  std::string keying;
  std::string text;
  bool firstUncertain;
};

class CharacterOnWeakEvidence : public testing::TestWithParam<WeakCharacterCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, CharacterOnWeakEvidence,
    testing::Values(
        // The status word's first character lost in a fade, a faint dit where it stood: only an E fits.
        WeakCharacterCase{"FaintDitInPlaceOfACharacter", ", ..... .- ----- -... -..", "E5A0BD", true},
        WeakCharacterCase{"WholeDit", ". ..... .- ----- -... -..", "E5A0BD", false}),
    [](const testing::TestParamInfo<WeakCharacterCase>& param) { return std::string(param.param.name); });

TEST_P(CharacterOnWeakEvidence, IsUncertain) {
  const ReceivedGroup group = GroupFromEvidence(GetParam().keying);
  const std::optional<GroupReading>& status = group.shaped[static_cast<std::size_t>(GroupShape::Status)];
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->text, GetParam().text);
  EXPECT_EQ(status->uncertain.front(), GetParam().firstUncertain);
  // Read from the evidence alone, with the receiver's margin for it: 3 and half a unit's evidence.
  const EvidencePathReader reader(EvidenceOf(GetParam().keying), 10.0);
  const std::optional<GroupReading> fromEvidence = reader.ReadShape(GroupShape::Status, 0.0, 13.0);
  ASSERT_TRUE(fromEvidence.has_value());
  EXPECT_EQ(fromEvidence->text, GetParam().text);
  EXPECT_EQ(fromEvidence->uncertain.front(), GetParam().firstUncertain);
}

TEST(FrameAssembler, ReadsGroupsRunTogetherApartByTheFrameShape) {
  std::vector<std::string> lines;
  FrameAssembler assembler([&lines](BeaconLine line) { lines.push_back(line.text); });
  // Frame A with "8205 4454 1787" run together, then frame B with the call sign run into it.
  for (std::size_t i = 0; i < 4; ++i) assembler.Add(ReceivedGroupFromText(kGroupsA[i]));
  assembler.Add(GroupFromEvidence("---.. ..--- ----- .....  ^ ....- ....- ..... ....-  ^ .---- --... ---.. --..."));
  for (std::size_t i = 7; i < kGroupsA.size(); ++i) assembler.Add(ReceivedGroupFromText(kGroupsA[i]));
  assembler.Add(ReceivedGroupFromText("DE"));
  assembler.Add(GroupFromEvidence("--- .... ..--- -.- --- .-.  ^ ....- --... -.-. ...-- .---- .----"));
  for (std::size_t i = 1; i < kGroupsB.size(); ++i) assembler.Add(ReceivedGroupFromText(kGroupsB[i]));
  assembler.Finish();
  EXPECT_EQ(lines, (std::vector<std::string>{kFrameA, "DE OH2KOR", kFrameB}));
}

// `groups` keyed in the notation of EvidenceOf, with no word gap between them for a hard decision:
// in turn a word gap with a blip of noise in it, and one cut short to 5 units.
std::string KeyedRunTogether(std::span<const std::string> groups) {
  std::string keying;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (g > 0) keying += g % 2 == 1 ? "  ^ " : "  ";
    const std::string& group = groups[g];
    for (std::size_t c = 0; c < group.size(); ++c) keying += (c > 0 ? " " : "") + std::string(MorseCode(group[c]));
  }
  return keying;
}

class ManyGroupsRunTogether : public testing::TestWithParam<std::size_t> {};

INSTANTIATE_TEST_SUITE_P(Counts, ManyGroupsRunTogether, testing::Values(4, 5));

// A stretch of weak signal whose word gaps noise filled or keying shortened still reads as its groups.
TEST_P(ManyGroupsRunTogether, AreReadApartByTheFrameShape) {
  constexpr std::size_t kFirst = 3;
  std::vector<std::string> lines;
  FrameAssembler assembler([&lines](BeaconLine line) { lines.push_back(line.text); });
  for (std::size_t i = 0; i < kFirst; ++i) assembler.Add(ReceivedGroupFromText(kGroupsA[i]));
  assembler.Add(GroupFromEvidence(KeyedRunTogether(std::span(kGroupsA).subspan(kFirst, GetParam()))));
  for (std::size_t i = kFirst + GetParam(); i < kGroupsA.size(); ++i) assembler.Add(ReceivedGroupFromText(kGroupsA[i]));
  assembler.Finish();
  EXPECT_EQ(lines, std::vector<std::string>{kFrameA});
}

class StatusWordReadOutOfARun : public testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(FaintCharacter, StatusWordReadOutOfARun, testing::Bool());

// A status word read out of a run of groups may be a lost frame's last groups read as a start, every
// value after it in the wrong field: one of its characters in doubt puts the whole line in doubt.
TEST_P(StatusWordReadOutOfARun, PutsEveryFieldInDoubtWhenACharacterOfItIsUncertain) {
  const bool faint = GetParam();
  std::vector<BeaconLine> lines;
  FrameAssembler assembler([&lines](BeaconLine line) { lines.push_back(std::move(line)); });
  // "6FBE02", its E a faint dit or a whole one, run into "1203" and "3639".
  const std::string status = std::string("-.... ..-. -... ") + (faint ? "," : ".") + " ----- ..---";
  assembler.Add(GroupFromEvidence(status + "  " + KeyedRunTogether(std::span(kGroupsA).subspan(1, 2))));
  for (std::size_t i = 3; i < kGroupsA.size(); ++i) assembler.Add(ReceivedGroupFromText(kGroupsA[i]));
  assembler.Finish();
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0].text, kFrameA);
  const std::string frame = kFrameA;
  std::vector<std::size_t> every;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    if (frame[i] != ' ') every.push_back(i);
  }
  if (faint) {
    EXPECT_EQ(lines[0].uncertain, every);
  } else {
    EXPECT_TRUE(lines[0].uncertain.empty());
  }
}

// The groups a hard decision cuts per-tick `evidence` (10 ticks a unit) into: marks where the
// evidence stands clear of the noise (a faint element makes none), cut at silences longer than 5
// units, each with 3 units of its evidence either side and where it stands in the stretch.
std::vector<ReceivedGroup> GroupsAsMarksCutThem(const std::vector<float>& evidence) {
  constexpr int kUnit = 10;
  const std::vector<GroupSignal::Mark> marks = MarksAbove(evidence, 1.0F);
  std::vector<ReceivedGroup> groups;
  std::size_t first = 0;
  for (std::size_t next = 1; next <= marks.size(); ++next) {
    if (next < marks.size() && marks[next].start - marks[next - 1].end <= 5 * kUnit) continue;
    const int from = std::max(0, marks[first].start - 3 * kUnit);
    const int to = std::min(static_cast<int>(evidence.size()), marks[next - 1].end + 3 * kUnit);
    GroupSignal signal;
    signal.keyDown.assign(evidence.begin() + from, evidence.begin() + to);
    for (std::size_t m = first; m < next; ++m) signal.marks.push_back({marks[m].start - from, marks[m].end - from});
    signal.unitTicks = kUnit;
    signal.firstTick = from;
    groups.push_back(ReadGroup(std::move(signal)));
    first = next;
  }
  return groups;
}

// The same for `keying` in the notation of EvidenceOf.
std::vector<ReceivedGroup> GroupsAsMarksCutThem(const std::string& keying) { return GroupsAsMarksCutThem(EvidenceOf(keying)); }

GroupSignal SignalAt(std::int64_t firstTick, std::vector<float> keyDown, std::vector<GroupSignal::Mark> marks) {
  GroupSignal signal;
  signal.firstTick = firstTick;
  signal.keyDown = std::move(keyDown);
  signal.marks = std::move(marks);
  return signal;
}

struct JoinCase {
  const char* name;
  GroupSignal first;
  GroupSignal second;
  std::vector<float> keyDown;  // empty: no joined signal
  std::vector<GroupSignal::Mark> marks;
};

void PrintTo(const JoinCase& c, std::ostream* out) { *out << c.name; }

class SignalsJoined : public testing::TestWithParam<JoinCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalsJoined,
    testing::Values(
        // Ticks between them read as their key-up ticks do on average: (-1 - 3 - 2 - 2) / 4.
        JoinCase{"ApartFilledWithTheirKeyUpEvidence", SignalAt(100, {-1, 5, -3}, {{1, 2}}), SignalAt(105, {-2, 4, -2}, {{1, 2}}),
                 {-1, 5, -3, -2, -2, -2, 4, -2}, {{1, 2}, {6, 7}}},
        JoinCase{"Adjoining", SignalAt(7, {1, -1}, {{0, 1}}), SignalAt(9, {3}, {{0, 1}}), {1, -1, 3}, {{0, 1}, {2, 3}}},
        // Where they overlap, they hold the same ticks.
        JoinCase{"Overlapping", SignalAt(0, {-1, 2, -1, -1}, {{1, 2}}), SignalAt(2, {-1, -1, 3, -1}, {{2, 3}}),
                 {-1, 2, -1, -1, 3, -1}, {{1, 2}, {4, 5}}},
        // Nothing kept between them but marks: the stretch between says nothing either way.
        JoinCase{"NoKeyUpTicks", SignalAt(0, {2}, {{0, 1}}), SignalAt(3, {2}, {{0, 1}}), {2, 0, 0, 2}, {{0, 1}, {3, 4}}},
        JoinCase{"SecondBeforeFirst", SignalAt(10, {1}, {{0, 1}}), SignalAt(5, {1}, {{0, 1}}), {}, {}},
        // More silence between them than inside any frame (14 units of 15 ticks): no group.
        JoinCase{"FarApart", SignalAt(0, {1}, {{0, 1}}), SignalAt(212, {1}, {{0, 1}}), {}, {}},
        JoinCase{"AsFarApartAsAFrameAllows", SignalAt(0, {0}, {{0, 1}}), SignalAt(211, {0}, {{0, 1}}),
                 std::vector<float>(212, 0.0F), {{0, 1}, {211, 212}}},
        JoinCase{"FirstEmpty", SignalAt(0, {}, {}), SignalAt(5, {1}, {{0, 1}}), {}, {}},
        JoinCase{"SecondEmpty", SignalAt(0, {1}, {{0, 1}}), SignalAt(5, {}, {}), {}, {}}),
    [](const testing::TestParamInfo<JoinCase>& param) { return std::string(param.param.name); });

TEST_P(SignalsJoined, MakeOneStretchInTimeOrder) {
  const GroupSignal joined = JoinedSignal(GetParam().first, GetParam().second);
  EXPECT_EQ(joined.keyDown, GetParam().keyDown);
  ASSERT_EQ(joined.marks.size(), GetParam().marks.size());
  for (std::size_t m = 0; m < joined.marks.size(); ++m) {
    EXPECT_EQ(joined.marks[m].start, GetParam().marks[m].start) << m;
    EXPECT_EQ(joined.marks[m].end, GetParam().marks[m].end) << m;
  }
  if (!joined.keyDown.empty()) {
    EXPECT_EQ(joined.firstTick, GetParam().first.firstTick);
  }
}

TEST(JoinedSignal, KeepsTheMarksOutsideBothSignals) {
  GroupSignal first{{2.0F, -2.0F}, {{0, 1}}, 10.0, false, 100, 0.0, 40, 104};
  GroupSignal second{{2.0F, -2.0F}, {{0, 1}}, 10.0, false, 104, 0.0, 100, 130};
  const GroupSignal joined = JoinedSignal(first, second);
  EXPECT_EQ(joined.markEndBefore, 40);
  EXPECT_EQ(joined.markStartAfter, 130);
}

TEST(FrameAssembler, ReadsAGroupThatCameInThreePiecesAsOne) {
  // "3639" with the last dah of its first 3 and the first dah of its 9 faint: the silences they
  // leave are as long as word gaps, and the group comes in as "V", "63" and what is left of the 9.
  const std::vector<ReceivedGroup> pieces = GroupsAsMarksCutThem("...-; -.... ...-- ;---.");
  ASSERT_EQ(pieces.size(), 3U);
  std::vector<std::string> lines;
  FrameAssembler assembler([&lines](BeaconLine line) { lines.push_back(line.text); });
  for (std::size_t i = 0; i < kGroupsA.size(); ++i) {
    if (i != 2) {
      assembler.Add(ReceivedGroupFromText(kGroupsA[i]));
      continue;
    }
    for (const ReceivedGroup& piece : pieces) {
      EXPECT_FALSE(piece.InShape(GroupShape::Measurement).has_value()) << piece.free.text;
      assembler.Add(piece);
    }
  }
  assembler.Finish();
  EXPECT_EQ(lines, std::vector<std::string>{kFrameA});
}

TEST(FrameAssembler, GivesUpOnPiecesThatMakeNoGroupOfTheFrame) {
  // Pieces of a call sign where a measurement should stand: the frame is lost, nothing made up.
  std::vector<std::string> lines;
  FrameAssembler assembler([&lines](BeaconLine line) { lines.push_back(line.text); });
  for (std::size_t i = 0; i < 2; ++i) assembler.Add(ReceivedGroupFromText(kGroupsA[i]));
  for (ReceivedGroup& piece : GroupsAsMarksCutThem("-.. .   --- ....   ..--- -.-   --- .-.")) assembler.Add(std::move(piece));
  for (std::size_t i = 3; i < kGroupsA.size(); ++i) assembler.Add(ReceivedGroupFromText(kGroupsA[i]));
  assembler.Finish();
  for (const std::string& line : lines) {
    std::string characters = line;
    std::erase(characters, ' ');
    EXPECT_NE(characters.size(), 59U) << line;
  }
}

TEST(FrameAssembler, ReadsACallSignRunIntoAFramesLastGroupsApart) {
  std::vector<std::string> lines;
  FrameAssembler assembler([&lines](BeaconLine line) { lines.push_back(line.text); });
  for (std::size_t i = 0; i < 13; ++i) assembler.Add(ReceivedGroupFromText(kGroupsA[i]));
  assembler.Add(GroupFromEvidence("-.... ----. -.... --...  ^ ..--- ^  -.. ."));  // "6967 2 DE"
  assembler.Add(ReceivedGroupFromText("OH2KOR"));
  assembler.Finish();
  EXPECT_EQ(lines, (std::vector<std::string>{kFrameA, "DE OH2KOR"}));
}

TEST(FrameAssembler, ReadsAGroupInDoubtAgainWithTheGroupsBesideIt) {
  // "7840" and "6967" a word gap apart, the last dah of the 0 strong for its first unit and on the
  // edge of silence for the rest: read alone, "7849" is as likely, the silence after it free.
  // Between the two groups, only the dah leaves the word gap its length.
  const std::string lastDahCut = "--... ---.. ....- ----.";
  std::vector<float> evidence = EvidenceOf(lastDahCut + "    -.... ----. -.... --...");
  const std::size_t ditEnd = EvidenceOf(lastDahCut).size() - 40;  // a unit's gap and 3 units of silence follow
  std::fill(evidence.begin() + static_cast<std::ptrdiff_t>(ditEnd), evidence.begin() + static_cast<std::ptrdiff_t>(ditEnd + 20), -0.02F);
  const std::vector<ReceivedGroup> groups = GroupsAsMarksCutThem(evidence);
  ASSERT_EQ(groups.size(), 2U);
  const std::optional<GroupReading>& alone = groups[0].InShape(GroupShape::Measurement);
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ(alone->text, "7849");
  std::vector<BeaconLine> lines;
  FrameAssembler assembler([&lines](BeaconLine line) { lines.push_back(std::move(line)); });
  for (std::size_t i = 0; i < kGroupsA.size(); ++i) {
    if (i == 12 || i == 13) {
      assembler.Add(groups[i - 12]);
    } else {
      assembler.Add(ReceivedGroupFromText(kGroupsA[i]));
    }
  }
  assembler.Finish();
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0].text, kFrameA);
  const std::size_t zero = std::string(kFrameA).find("7840") + 3;
  EXPECT_NE(std::ranges::find(lines[0].uncertain, zero), lines[0].uncertain.end()) << "read otherwise alone, so in doubt";
}

struct CutShortCase {
  const char* name;
  std::string head;  // the keying that arrived as a group ending early
  std::string rest;  // the keying after the gap that was no word gap
};

void PrintTo(const CutShortCase& c, std::ostream* out) { *out << c.name; }

class GroupCutShort : public testing::TestWithParam<CutShortCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupCutShort,
    testing::Values(
        // A word gap heard inside "8205" and the one after it missed: "82", then "05" run into "4454".
        CutShortCase{"GroupWithTheGroupsRunIntoItsRest", "---.. ..---", "----- .....  ^ ....- ....- ..... ....-"},
        // "8205" and "4454" run together, a lost mark's gap cutting the last "4" off as a group of its own.
        CutShortCase{"RunOfGroupsWithItsLastCharacterCutOff", "---.. ..--- ----- .....  ^ ....- ....- .....", "....-"}),
    [](const testing::TestParamInfo<CutShortCase>& param) { return std::string(param.param.name); });

TEST_P(GroupCutShort, IsReadTogetherWithTheGroupAfterIt) {
  std::vector<std::string> lines;
  FrameAssembler assembler([&lines](BeaconLine line) { lines.push_back(line.text); });
  for (std::size_t i = 0; i < 4; ++i) assembler.Add(ReceivedGroupFromText(kGroupsA[i]));
  assembler.Add(GroupFromEvidence(GetParam().head));
  ReceivedGroup rest = GroupFromEvidence(GetParam().rest);
  rest.joinedWithPrevious.push_back(GroupFromEvidence(GetParam().head + " " + GetParam().rest));
  assembler.Add(std::move(rest));
  for (std::size_t i = 6; i < kGroupsA.size(); ++i) assembler.Add(ReceivedGroupFromText(kGroupsA[i]));
  assembler.Finish();
  EXPECT_EQ(lines, std::vector<std::string>{kFrameA});
}

struct StandInCase {
  const char* name;
  std::vector<std::size_t> garbled;  // groups of frame A replaced by `keying`
  std::string keying;
  bool frame;                        // whether frame A still comes out
};

void PrintTo(const StandInCase& c, std::ostream* out) { *out << c.name; }

class GroupStandingIn : public testing::TestWithParam<StandInCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupStandingIn,
    testing::Values(
        // "4365" with a burst of noise a letter gap after it, as long as a dah: read as four digits, it
        // explains the signal much worse than "4365T" does.
        StandInCase{"OneGroupInTheMiddle", {3}, "....- ...-- -.... ..... -", true},
        // The status word shows where a frame starts: one that does not fit is not guessed.
        StandInCase{"TheStatusWordIsNone", {0}, "-.... ..-. -... . ----- ..--- -", false},
        StandInCase{"TheLastMeasurement", {13}, "....- ...-- -.... ..... -", true},
        // Five characters where one digit must stand are not that digit.
        StandInCase{"TheModeDigitIsNoMeasurement", {14}, "....- ...-- -.... ..... -", false},
        StandInCase{"TwoGroupsAreTooMany", {3, 9}, "....- ...-- -.... ..... -", false}),
    [](const testing::TestParamInfo<StandInCase>& param) { return std::string(param.param.name); });

TEST_P(GroupStandingIn, WhereTheRestOfTheFrameFits) {
  // A group that no frame shape explains well, where the rest of the frame fits around it, stands in
  // its place read in its shape, each of its characters uncertain, and the groups beside it too (a
  // wrong cut moves characters between neighbours); one such group a frame at most.
  std::vector<BeaconLine> lines;
  FrameAssembler assembler([&lines](BeaconLine line) { lines.push_back(std::move(line)); });
  for (std::size_t i = 0; i < kGroupsA.size(); ++i) {
    const bool garbled = std::ranges::find(GetParam().garbled, i) != GetParam().garbled.end();
    assembler.Add(garbled ? GroupFromEvidence(GetParam().keying) : ReceivedGroupFromText(kGroupsA[i]));
  }
  assembler.Finish();
  const auto frame = std::ranges::find_if(lines, [](const BeaconLine& line) { return CharactersWithoutBlanks(line.text) == 59U; });
  std::vector<std::string> texts;
  for (const BeaconLine& line : lines) texts.push_back(line.text);
  ASSERT_EQ(frame != lines.end(), GetParam().frame) << testing::PrintToString(texts);
  if (frame == lines.end()) return;
  const std::vector<std::string> groups = Words(frame->text);
  ASSERT_EQ(groups.size(), kGroupsA.size());
  std::size_t at = 0;
  std::vector<std::size_t> expectedUncertain;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    SCOPED_TRACE(i);
    if (std::ranges::find(GetParam().garbled, i) == GetParam().garbled.end()) {
      EXPECT_EQ(groups[i], kGroupsA[i]);
    } else {
      EXPECT_EQ(groups[i].size(), kGroupsA[i].size());
    }
    // Every character of the group standing in and of the groups beside it.
    const auto besideOrAt = [i](std::size_t garbled) { return garbled + 1 >= i && garbled <= i + 1; };
    if (std::ranges::any_of(GetParam().garbled, besideOrAt)) {
      for (std::size_t c = 0; c < groups[i].size(); ++c) expectedUncertain.push_back(at + c);
    }
    at += groups[i].size() + 1;
  }
  EXPECT_EQ(frame->uncertain, expectedUncertain);
}

// ---- Tone tracker ----

// Power spectra (32 ms frames of 8 kHz, zero-padded to 512 points) of a keyed tone in noise, drifting
// and turning back 150 Hz either side. Noise peaks beside a weak tone once turned the drift estimate
// far enough to carry the tracker off it; a strong tone must still be followed where its drift turns.
struct TrackingCase {
  const char* name;
  double tonePower;  // in the tone's bin, over the noise in one bin
  double driftHzPerSecond;
  int frames;
  double farOffHz;         // off by more than this, the tone is far off
  double mostFarOffShare;  // of the frames after the tone was found
};

class ToneTracking : public testing::TestWithParam<TrackingCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, ToneTracking,
    testing::Values(
        // Some 12 dB below the noise in 2500 Hz, for an hour: never lost, hardly ever beyond the
        // detector's reach.
        TrackingCase{"WeakToneForAnHour", 3.0, 20.0, 112500, 40.0, 0.001},
        // Some 0 dB, its drift turning every five seconds: within 20 Hz throughout.
        TrackingCase{"StrongToneTurningFast", 50.0, 60.0, 18750, 20.0, 0.0}),
    [](const testing::TestParamInfo<TrackingCase>& param) { return std::string(param.param.name); });

TEST_P(ToneTracking, FollowsTheToneThroughItsDrift) {
  constexpr double kBinHz = 8000.0 / 512.0;
  constexpr int kBins = 257;
  constexpr double kFrameSeconds = 0.032;
  const TrackingCase& param = GetParam();
  const double period = 4.0 * 150.0 / param.driftHzPerSecond;
  const auto toneHz = [&](int frame) {
    const double phase = std::fmod(frame * kFrameSeconds, period) / period;
    return 700.0 + 150.0 * (phase < 0.25 ? phase * 4.0 : phase < 0.75 ? 2.0 - phase * 4.0 : phase * 4.0 - 4.0);
  };
  // A Hann window's power response, `offset` in bins of the twice zero-padded spectrum.
  const auto hann = [](double offset) {
    const double x = offset / 2.0;
    if (std::abs(x) >= 2.0) return 0.0;
    if (std::abs(std::abs(x) - 1.0) < 1e-9) return 0.25;
    const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    return std::pow(sinc / (1.0 - x * x), 2.0);
  };
  std::mt19937 random(1);
  std::exponential_distribution<float> noise(1.0F);
  std::uniform_int_distribution<int> dah(0, 1);
  ToneTracker tracker(kBinHz, kBins, kFrameSeconds, std::nullopt);
  std::vector<ToneEstimate> estimates;
  std::vector<float> power(kBins);
  bool keyDown = true;
  int framesLeft = 3;
  for (int frame = 0; frame < param.frames; ++frame) {
    if (--framesLeft <= 0) {
      keyDown = !keyDown;
      framesLeft = 1 + 2 * dah(random);  // a unit is a frame here: elements and gaps of 1 or 3
    }
    const double toneBin = toneHz(frame) / kBinHz;
    for (int bin = 0; bin < kBins; ++bin) {
      power[static_cast<std::size_t>(bin)] =
          noise(random) + (keyDown ? static_cast<float>(param.tonePower * hann(bin - toneBin)) : 0.0F);
    }
    tracker.AddFrame(power, estimates);
  }
  tracker.Finish(estimates);
  ASSERT_EQ(estimates.size(), static_cast<std::size_t>(param.frames));
  // Found within a second and a half, then never lost.
  constexpr int kFoundBy = 47;
  int unlocked = 0;
  int farOff = 0;
  for (int frame = kFoundBy; frame < param.frames; ++frame) {
    const ToneEstimate& estimate = estimates[static_cast<std::size_t>(frame)];
    if (!estimate.locked) {
      ++unlocked;
    } else if (std::abs(estimate.frequency - toneHz(frame)) > param.farOffHz) {
      ++farOff;
    }
  }
  EXPECT_EQ(unlocked, 0);
  EXPECT_LE(farOff, param.mostFarOffShare * (param.frames - kFoundBy));
}

TEST(Decimator, PassesTheToneBandAndStopsWhatWouldFoldIntoIt) {
  EXPECT_EQ(DecimationFactorFor(8000), 1);
  EXPECT_EQ(DecimationFactorFor(48000), 6);
  EXPECT_EQ(DecimationFactorFor(44100), 5);
  EXPECT_EQ(DecimationFactorFor(192000), 24);
  EXPECT_NEAR(ToneGainThroughDecimator(48000, 700.0), 1.0, 0.02);
  EXPECT_NEAR(ToneGainThroughDecimator(48000, 2500.0), 1.0, 0.05);
  // 7300 Hz would land on 700 Hz at the 8 kHz output.
  EXPECT_LT(ToneGainThroughDecimator(48000, 7300.0), 0.01);
}

// ---- Audio ----

struct AudioCase {
  const char* name;
  KeyingConditions conditions;
};

void PrintTo(const AudioCase& c, std::ostream* out) { *out << c.name; }

KeyingConditions Conditions(int rate, std::optional<double> snr, double wpm) {
  KeyingConditions conditions;
  conditions.sampleRate = rate;
  conditions.snrDb = snr;
  conditions.wordsPerMinute = wpm;
  return conditions;
}

KeyingConditions With(KeyingConditions conditions, void (*change)(KeyingConditions&)) {
  change(conditions);
  return conditions;
}

std::vector<BeaconLine> Receive(const std::vector<float>& samples, int rate, const ReceiverHints& hints = {}) {
  std::vector<BeaconLine> lines;
  CwReceiver receiver(rate, hints, [&lines](BeaconLine line) { lines.push_back(std::move(line)); });
  // Uneven blocks, as a file or a sound card delivers them.
  std::size_t at = 0;
  for (std::size_t block = 1000; at < samples.size(); block = block * 7 % 5003 + 500) {
    const std::size_t size = std::min(block, samples.size() - at);
    receiver.Process(std::span<const float>(samples.data() + at, size));
    at += size;
  }
  receiver.Finish();
  return lines;
}

std::vector<std::string> Texts(const std::vector<BeaconLine>& lines) {
  std::vector<std::string> texts;
  for (const BeaconLine& line : lines) texts.push_back(line.text);
  return texts;
}

// Phase reference

constexpr double kTickSeconds = 0.004;

// Ticks of a keyed tone as the detector would hand them out: the tone's phasor mixed down at a
// frequency that wanders round the true one like the tracker's, plus complex Gaussian noise of
// variance 1. The key goes up and down every few units, a unit being 12 ticks (25 WPM).
struct SyntheticTicks {
  std::vector<std::complex<float>> phasors;
  std::vector<double> mixHz;
  std::vector<bool> keyDown;
  std::vector<double> truePhase;  // of the tone in each tick's phasor
};

// `turnEverySeconds`: the drift turns back at once that often (0: never).
SyntheticTicks MakeTicks(int count, double amplitude, double driftHzPerSecond, unsigned seed, double turnEverySeconds = 0.0) {
  std::mt19937 random(seed);
  std::normal_distribution<double> gaussian(0.0, std::sqrt(0.5));
  std::normal_distribution<double> wander(0.0, 0.3);
  std::uniform_int_distribution<int> units(1, 3);
  SyntheticTicks ticks;
  double phase = 1.0;
  double mixOffset = 0.0;
  bool key = true;
  int left = 12;
  double toneHz = 700.0;
  const int turnTicks = static_cast<int>(std::lround(turnEverySeconds / kTickSeconds));
  for (int k = 0; k < count; ++k) {
    if (k > 0) {
      const bool falling = turnTicks > 0 && (k / turnTicks) % 2 == 1;
      toneHz += (falling ? -driftHzPerSecond : driftHzPerSecond) * kTickSeconds;
    }
    mixOffset = std::clamp(0.95 * mixOffset + wander(random), -4.0, 4.0);  // some 3 Hz RMS
    const double mix = toneHz + mixOffset;
    if (--left <= 0) {
      key = !key;
      left = 12 * units(random);
    }
    const std::complex<double> tone = key ? std::polar(amplitude, phase) : 0.0;
    ticks.phasors.emplace_back(tone + std::complex<double>(gaussian(random), gaussian(random)));
    ticks.mixHz.push_back(mix);
    ticks.keyDown.push_back(key);
    ticks.truePhase.push_back(phase);
    phase = std::remainder(phase + 2.0 * std::numbers::pi * (toneHz - mix) * kTickSeconds, 2.0 * std::numbers::pi);
  }
  return ticks;
}

struct ReferenceCase {
  const char* name;
  double amplitude;  // per-tick SNR is its square
  double driftHzPerSecond;
  double mostRmsError;  // radians, over key-down ticks after the first two seconds
};

void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.name; }

class PhaseFollowing : public testing::TestWithParam<ReferenceCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, PhaseFollowing,
    testing::Values(
        // A tick's SNR of 1 is some -10 dB in 2500 Hz; the mixing frequency's wander alone would
        // turn the phase by radians within a character.
        ReferenceCase{"SteadyAtMinusTenDb", 1.0, 0.0, 0.25}, ReferenceCase{"SteadyStrong", 10.0, 0.0, 0.05},
        ReferenceCase{"DriftingAtMinusSixDb", 1.6, 20.0, 0.25}),
    [](const testing::TestParamInfo<ReferenceCase>& param) { return std::string(param.param.name); });

TEST_P(PhaseFollowing, KnowsThePhaseOfKeyDownTicks) {
  const ReferenceCase& param = GetParam();
  constexpr int kTicks = 5000;  // 20 s
  const SyntheticTicks ticks = MakeTicks(kTicks, param.amplitude, param.driftHzPerSecond, 3);
  PhaseReference reference(kTickSeconds);
  for (int k = 0; k < kTicks; ++k) {
    const auto i = static_cast<std::size_t>(k);
    reference.Add(ticks.phasors[i], ticks.mixHz[i], true, ticks.keyDown[i], param.amplitude, 1.0);
  }
  reference.Refine(0);
  double squares = 0.0;
  int counted = 0;
  for (int k = 500; k < kTicks; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (!ticks.keyDown[i]) continue;
    const PhaseEstimate estimate = reference.At(k);
    ASSERT_GT(estimate.certainty, 10.0) << k;
    const double error = std::remainder(estimate.phase - ticks.truePhase[i], 2.0 * std::numbers::pi);
    squares += error * error;
    ++counted;
  }
  EXPECT_LT(std::sqrt(squares / counted), param.mostRmsError);
}

TEST(PhaseReference, FindsThePhaseAgainAfterTheDriftTurnsAtOnce) {
  // 20 Hz/s, turning back every 7.5 s, some -6 dB: each turn throws the filter off its drift rate
  // by 40 Hz/s, far beyond what it lets the rate change.
  constexpr double kTurnSeconds = 7.5;
  constexpr int kTicks = 7500;  // 30 s, three turns
  const SyntheticTicks ticks = MakeTicks(kTicks, 1.6, 20.0, 6, kTurnSeconds);
  PhaseReference reference(kTickSeconds);
  for (int k = 0; k < kTicks; ++k) {
    const auto i = static_cast<std::size_t>(k);
    reference.Add(ticks.phasors[i], ticks.mixHz[i], true, ticks.keyDown[i], 1.6, 1.0);
  }
  reference.Refine(0);
  // From 2 s after each turn to the next, the phase must be known again.
  const int turnTicks = static_cast<int>(kTurnSeconds / kTickSeconds);
  for (int turn = 1; turn * turnTicks < kTicks; ++turn) {
    SCOPED_TRACE(turn);
    int near = 0;
    int keyDown = 0;
    for (int k = turn * turnTicks + 500; k < std::min(kTicks, (turn + 1) * turnTicks); ++k) {
      const auto i = static_cast<std::size_t>(k);
      if (!ticks.keyDown[i]) continue;
      ++keyDown;
      const double error = std::remainder(reference.At(k).phase - ticks.truePhase[i], 2.0 * std::numbers::pi);
      if (std::abs(error) < 0.5) ++near;
    }
    EXPECT_GT(near, 0.95 * keyDown);
  }
}

TEST(PhaseReference, ForgetsWhatNoToneFollowedAndStartsAfresh) {
  const SyntheticTicks first = MakeTicks(1500, 1.6, 0.0, 4);
  const SyntheticTicks second = MakeTicks(1500, 1.6, 0.0, 5);
  PhaseReference reference(kTickSeconds);
  for (std::size_t i = 0; i < first.phasors.size(); ++i) reference.Add(first.phasors[i], first.mixHz[i], true, first.keyDown[i], 1.6, 1.0);
  for (int k = 0; k < 250; ++k) reference.Add({}, 0.0, false, false, 0.0, 1.0);  // a second without a tone
  // A long fade: the tone followed, but nothing measured for a minute.
  for (int k = 0; k < 15000; ++k) reference.Add({0.5F, -0.5F}, 700.0, true, false, 1.6, 1.0);
  const std::int64_t secondStart = reference.End();
  for (std::size_t i = 0; i < second.phasors.size(); ++i) reference.Add(second.phasors[i], second.mixHz[i], true, second.keyDown[i], 1.6, 1.0);
  reference.Refine(0);
  EXPECT_EQ(reference.At(1600).certainty, 0.0);  // no tone there
  EXPECT_LT(reference.At(secondStart - 7500).certainty, 0.5);  // half a minute from any measurement
  int far = 0;
  for (std::size_t i = 500; i < second.phasors.size(); ++i) {
    if (!second.keyDown[i]) continue;
    const PhaseEstimate estimate = reference.At(secondStart + static_cast<std::int64_t>(i));
    ASSERT_TRUE(std::isfinite(estimate.phase));
    if (std::abs(std::remainder(estimate.phase - second.truePhase[i], 2.0 * std::numbers::pi)) > 0.5) ++far;
  }
  EXPECT_EQ(far, 0);
}

TEST(PhaseReference, OddInputKnowsNothingAndBreaksNothing) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  PhaseReference reference(kTickSeconds);
  reference.Refine(0);  // nothing yet
  EXPECT_EQ(reference.At(0).certainty, 0.0);
  reference.Add({kNaN, 1.0F}, 700.0, true, true, 1.0, 1.0);
  reference.Add({1.0F, 0.0F}, kInfinity, true, true, 1.0, 1.0);
  reference.Add({1.0F, 0.0F}, 700.0, true, true, std::nan(""), 1.0);
  reference.Add({1.0F, 0.0F}, 700.0, true, true, -1.0, 0.0);
  reference.Add({1e30F, 1e30F}, 700.0, true, true, 1e30, 1e-30);
  reference.Add({1.0F, 0.0F}, 700.0, true, true, 1.0, kInfinity);
  reference.Refine(-5);
  for (std::int64_t k = -1; k <= reference.End(); ++k) {
    const PhaseEstimate estimate = reference.At(k);
    EXPECT_TRUE(std::isfinite(estimate.phase)) << k;
    EXPECT_TRUE(std::isfinite(estimate.certainty) && estimate.certainty >= 0.0) << k;
  }
  EXPECT_EQ(reference.At(reference.End()).certainty, 0.0);
  reference.DropBefore(reference.End() + 10);
  EXPECT_EQ(reference.At(reference.End() - 1).certainty, 0.0);
  reference.Add({1.0F, 0.0F}, 700.0, true, true, 1.0, 1.0);
  EXPECT_GT(reference.At(reference.End() - 1).certainty, 0.0);
}

// Keying detector

struct PhasorCase {
  const char* name;
  double sampleRate;  // as the detector gets it, after decimation
  double toneHz;
  double driftHzPerSecond;
  // |sum of phasors| over the sum of their magnitudes, at least. The tracker trails a drifting tone
  // by a few Hz, which turns the phase a little along 100 ms.
  double leastCoherence;
};

void PrintTo(const PhasorCase& c, std::ostream* out) { *out << c.name; }

class TickPhasors : public testing::TestWithParam<PhasorCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, TickPhasors,
    testing::Values(PhasorCase{"Low8kHz", 8000.0, 300.0, 0.0, 0.97}, PhasorCase{"Middle11kHz", 11025.0, 1000.0, 0.0, 0.97},
                    PhasorCase{"High16kHz", 16000.0, 2400.0, 0.0, 0.97}, PhasorCase{"Drifting8kHz", 8000.0, 700.0, 20.0, 0.8}),
    [](const testing::TestParamInfo<PhasorCase>& param) { return std::string(param.param.name); });

TEST_P(TickPhasors, AddUpCoherentlyAlongAMark) {
  // Slow dahs: every mark is long enough to see whether the ticks' phases run on.
  KeyingConditions conditions = Conditions(static_cast<int>(GetParam().sampleRate), std::nullopt, 10.0);
  conditions.toneHz = GetParam().toneHz;
  conditions.driftHzPerSecond = GetParam().driftHzPerSecond;
  const std::vector<float> samples = SynthesizeBeacon("TTTTTT", conditions);
  KeyingDetector detector(GetParam().sampleRate, std::nullopt);
  std::vector<KeyingTick> ticks;
  detector.Process(samples, ticks);
  detector.Finish(ticks);
  float loudest = 0.0F;
  for (const KeyingTick& tick : ticks) loudest = std::max(loudest, tick.energy);
  // Runs of 25 ticks (100 ms) in the steady middle of marks: their phasors must add up nearly as
  // if they all pointed the same way.
  int runs = 0;
  std::size_t runStart = 0;
  for (std::size_t t = 0; t < ticks.size(); ++t) {
    if (!ticks[t].locked || ticks[t].energy < 0.9F * loudest) {
      runStart = t + 1;
      continue;
    }
    if (t + 1 - runStart < 25) continue;
    std::complex<double> sum;
    double magnitudes = 0.0;
    for (std::size_t i = runStart; i <= t; ++i) {
      sum += std::complex<double>(ticks[i].phasor);
      magnitudes += std::abs(ticks[i].phasor);
    }
    SCOPED_TRACE(t);
    EXPECT_GT(std::abs(sum), GetParam().leastCoherence * magnitudes);
    ++runs;
    runStart = t + 1;
  }
  EXPECT_GE(runs, 6);
}

class AudioConditions : public testing::TestWithParam<AudioCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioConditions,
    testing::Values(
        AudioCase{"Clean8kHz", Conditions(8000, std::nullopt, 30.0)},
        AudioCase{"ZeroDb48kHzHandKeyed", With(Conditions(48000, 0.0, 22.0), [](KeyingConditions& c) { c.timingJitter = 0.2; })},
        AudioCase{"ZeroDb44kHzDrifting", With(Conditions(44100, 0.0, 28.0), [](KeyingConditions& c) { c.driftHzPerSecond = 20.0; c.toneHz = 1200.0; })},
        AudioCase{"ZeroDb35Wpm", Conditions(8000, 0.0, 35.0)},
        AudioCase{"ThreeDb11kHzFading", With(Conditions(11025, 3.0, 30.0), [](KeyingConditions& c) { c.fadeDepthDb = 6.0; c.fadePeriodSeconds = 12.0; })},
        AudioCase{"LowTone16kHz", With(Conditions(16000, 3.0, 30.0), [](KeyingConditions& c) { c.toneHz = 300.0; })},
        AudioCase{"HighTone96kHz", With(Conditions(96000, 3.0, 30.0), [](KeyingConditions& c) { c.toneHz = 2300.0; })},
        AudioCase{"MinusSixDb25Wpm", Conditions(8000, -6.0, 25.0)},
        AudioCase{"MinusSixDb22WpmHandKeyedDrifting", With(Conditions(48000, -6.0, 22.0), [](KeyingConditions& c) { c.timingJitter = 0.2; c.driftHzPerSecond = 20.0; })}),
    [](const testing::TestParamInfo<AudioCase>& param) { return std::string(param.param.name); });

TEST_P(AudioConditions, EveryFrameExact) {
  const KeyingConditions& conditions = GetParam().conditions;
  const std::string sent = std::string(kFrameA) + " DE OH2KOR " + kFrameB;
  const std::vector<std::string> lines = Texts(Receive(SynthesizeBeacon(sent, conditions), conditions.sampleRate));
  // The call sign is other text on a line of its own; only the frames must be exact.
  ASSERT_EQ(lines.size(), 3U) << testing::PrintToString(lines);
  EXPECT_EQ(lines[0], kFrameA);
  EXPECT_EQ(CharactersWithoutBlanks(lines[1]), 8U);
  EXPECT_EQ(lines[2], kFrameB);
}

TEST(AudioReceiver, SlowHandKeyingWithHints) {
  KeyingConditions conditions = Conditions(8000, 0.0, 12.0);
  conditions.timingJitter = 0.15;
  conditions.toneHz = 550.0;
  const std::vector<BeaconLine> lines =
      Receive(SynthesizeBeacon(std::string(kFrameB) + " " + kFrameA, conditions), 8000, {550.0, 12.0});
  EXPECT_EQ(Texts(lines), (std::vector<std::string>{kFrameB, kFrameA}));
}

struct EvennessCase {
  const char* name;
  double jitter;  // each length off by up to this share
  double least;
  double most;
};

class SenderEvenness : public testing::TestWithParam<EvennessCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, SenderEvenness,
                         testing::Values(EvennessCase{"Keyer", 0.0, 1.0, 1.0}, EvennessCase{"HandWithinATenth", 0.1, 0.9, 1.0},
                                         EvennessCase{"HandWithinAFifth", 0.2, 0.0, 0.3},
                                         EvennessCase{"HandWithinAThird", 0.33, 0.0, 0.0}),
                         [](const testing::TestParamInfo<EvennessCase>& param) { return std::string(param.param.name); });

// How evenly the sender keys is told from its dahs and letter gaps once the speed is known.
TEST_P(SenderEvenness, IsToldFromItsThreeUnitLengths) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> spread(-GetParam().jitter, GetParam().jitter);
  SpeedTracker tracker(0.004, 20.0);  // 15 ticks a unit
  const auto length = [&](double units) { return units * 15.0 * (1.0 + spread(random)); };
  bool toldEarly = false;
  for (int character = 0; character < 200; ++character) {
    const std::string_view code = MorseCode(static_cast<char>('0' + character % 10));
    for (std::size_t e = 0; e < code.size(); ++e) {
      if (e > 0) tracker.AddGap(length(1.0));
      tracker.AddMark(length(code[e] == '-' ? 3.0 : 1.0));
    }
    tracker.AddGap(length(character % 4 == 3 ? 7.0 : 3.0));
    if (character < 4) toldEarly = toldEarly || tracker.Evenness() > 0.0;
  }
  EXPECT_FALSE(toldEarly);
  EXPECT_GE(tracker.Evenness(), GetParam().least);
  EXPECT_LE(tracker.Evenness(), GetParam().most);
}

struct WordGapCase {
  const char* name;
  double jitter;          // every length off by up to this share
  double silenceUnits;    // in the middle of the last group sent
  std::size_t lastGroups; // groups that last group comes out as
};

void PrintTo(const WordGapCase& c, std::ostream* out) { *out << c.name; }

class WordGapOfASender : public testing::TestWithParam<WordGapCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, WordGapOfASender,
    testing::Values(
        // A dit lost in noise at a character's edge, the edges beside it worn: 5.4 units of silence.
        WordGapCase{"KeyerWithADitLost", 0.0, 5.4, 1}, WordGapCase{"KeyerWithAWordGap", 0.0, 7.0, 2},
        // A hand within a fifth shortens word gaps to 5.6 units.
        WordGapCase{"HandWithAShortWordGap", 0.2, 5.6, 2}),
    [](const testing::TestParamInfo<WordGapCase>& param) { return std::string(param.param.name); });

// Keys text into a collector as the hard decision would see it, 15 ticks a unit (20 WPM), each
// length off by up to `jitter`; remembers where each group's first mark starts and its last ends.
class KeyedGroups {
 public:
  static constexpr double kUnitTicks = 15.0;

  KeyedGroups(GroupCollector& collector, double jitter) : collector_(collector), spread_(-jitter, jitter) {}

  // `text` as one group and `silenceAfter` units of silence, its first letter gap `firstLetterGap`.
  void Send(std::string_view text, double silenceAfter, double firstLetterGap = 3.0) {
    marks_.emplace_back(tick_, tick_);
    for (std::size_t c = 0; c < text.size(); ++c) {
      const std::string_view code = MorseCode(text[c]);
      for (std::size_t e = 0; e < code.size(); ++e) {
        Key(code[e] == '-' ? 3.0 : 1.0, true);
        marks_.back().second = tick_;
        Key(e + 1 < code.size() ? 1.0 : (c + 1 == text.size() ? silenceAfter : (c == 0 ? firstLetterGap : 3.0)), false);
      }
    }
  }

  // An element the hard decision missed: key-down evidence, but no mark.
  void Hidden(double units, float evidence) { Key(units, false, evidence); }
  void Silence(double units) { Key(units, false); }

  // Per group sent: the tick its first mark starts at and the tick after its last mark.
  const std::vector<std::pair<std::int64_t, std::int64_t>>& Marks() const { return marks_; }

 private:
  void Key(double units, bool on, std::optional<float> evidence = std::nullopt) {
    const long ticks = std::lround(units * kUnitTicks * (1.0 + spread_(random_)));
    for (long t = 0; t < ticks; ++t, ++tick_) collector_.Add(TickState{evidence.value_or(on ? 2.0F : -2.0F), on});
  }

  GroupCollector& collector_;
  std::mt19937 random_{3};
  std::uniform_real_distribution<double> spread_;
  std::int64_t tick_ = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> marks_;
};

// A keyer's word gaps are 7 units, so a silence of 5 or 6 inside its groups is an element lost, not
// a word gap; a hand's word gaps may be that short.
TEST_P(WordGapOfASender, IsToldByHowEvenlyItKeys) {
  std::vector<std::string> groups;
  GroupCollector collector(0.004, 20.0, [&groups](ReceivedGroup group) { groups.push_back(group.free.text); });
  KeyedGroups keyed(collector, GetParam().jitter);
  constexpr std::size_t kFirstGroups = 12;
  for (std::size_t g = 0; g < kFirstGroups; ++g) keyed.Send("0123456789", 7.0);
  keyed.Send("5678", 7.0);
  keyed.Send("09", 7.0, GetParam().silenceUnits);
  collector.Finish();
  EXPECT_EQ(groups.size(), kFirstGroups + 1 + GetParam().lastGroups) << testing::PrintToString(groups);
}

// A collector at 20 WPM whose speed has settled, with nine groups keyed and "5678" as the ninth.
class GroupCollectorAtSpeed : public testing::Test {
 protected:
  void SetUp() override {
    for (int g = 0; g < 8; ++g) keyed.Send("0123456789", 7.0);
    keyed.Send("5678", 7.0);
  }

  std::vector<ReceivedGroup> groups;
  GroupCollector collector{0.004, 20.0, [this](ReceivedGroup group) { groups.push_back(std::move(group)); }};
  KeyedGroups keyed{collector, 0.0};
};

// Each group's reading knows where the hard decision's marks beside it end and start; the group
// waits for the next mark, or for more silence than a word gap.
TEST_F(GroupCollectorAtSpeed, TellsEachGroupWhereTheMarksBesideItAre) {
  const std::size_t sentBefore = groups.size();
  keyed.Send("1234", 20.0);
  EXPECT_EQ(groups.size(), sentBefore + 2) << "read after a silence longer than a word gap";
  keyed.Send("90", 7.0);
  collector.Finish();
  ASSERT_EQ(groups.size(), 11U);
  const auto& marks = keyed.Marks();
  const std::size_t g = 8;  // "5678"
  EXPECT_EQ(groups[g].free.text, "5678");
  EXPECT_EQ(groups[g].signal.markEndBefore, marks[g - 1].second);
  EXPECT_EQ(groups[g].signal.markStartAfter, marks[g + 1].first);
  EXPECT_EQ(groups[g + 1].signal.markEndBefore, marks[g].second);
  EXPECT_FALSE(groups[g + 1].signal.markStartAfter.has_value()) << "the silence after it was all its reading needs";
  EXPECT_EQ(groups[g + 2].signal.markEndBefore, marks[g + 1].second);
  EXPECT_FALSE(groups.front().signal.markEndBefore.has_value());
  EXPECT_FALSE(groups.back().signal.markStartAfter.has_value());
}

// A slow hand's dah and the gap after it take up to 4.8 units. When noise hides such a dah at a
// group's start, the group is read from evidence that holds all of it: "7314" with the first dah of
// its "7" (--...) lost reads "B314", which fits no frame group; over digits it is "7314".
TEST_F(GroupCollectorAtSpeed, ReadsADahHiddenAtAGroupsStart) {
  constexpr double kDahUnits = 3.6;
  constexpr double kGapUnits = 1.2;
  keyed.Hidden(kDahUnits, 0.6F);
  keyed.Silence(kGapUnits);
  keyed.Send("B314", 7.0);
  keyed.Send("90", 7.0);
  collector.Finish();
  ASSERT_EQ(groups.size(), 11U);
  const ReceivedGroup& group = groups[9];
  EXPECT_EQ(group.free.text, "B314");
  const std::int64_t hiddenDahStart = keyed.Marks()[9].first - std::lround((kDahUnits + kGapUnits) * KeyedGroups::kUnitTicks);
  EXPECT_LE(group.signal.firstTick, hiddenDahStart);
  ASSERT_TRUE(group.InShape(GroupShape::Measurement).has_value());
  EXPECT_EQ(group.InShape(GroupShape::Measurement)->text, "7314");
}

TEST(AudioReceiver, FollowsTheSpeedWhenItChanges) {
  KeyingConditions fast = Conditions(8000, 3.0, 34.0);
  KeyingConditions slow = Conditions(8000, 3.0, 16.0);
  slow.seed = 2;
  std::vector<float> samples = SynthesizeBeacon(kFrameA, fast);
  const std::vector<float> second = SynthesizeBeacon(std::string("DE OH2KOR ") + kFrameB, slow);
  samples.insert(samples.end(), second.begin(), second.end());
  const std::vector<std::string> lines = Texts(Receive(samples, 8000));
  ASSERT_GE(lines.size(), 2U);
  EXPECT_EQ(lines.front(), kFrameA);
  EXPECT_EQ(lines.back(), kFrameB);
}

TEST(AudioReceiver, WeakSlowSignalIsReadAtItsSpeedSoon) {
  // Decided with the short window of the fast starting speed, weak 12 WPM marks fall apart, and their
  // dits and element gaps fit dahs and letter gaps of three times the speed; that must not hold.
  for (const unsigned seed : {4004U, 4005U, 4006U}) {
    SCOPED_TRACE(seed);
    KeyingConditions conditions = Conditions(16000, -10.0, 12.0);
    conditions.timingJitter = 0.1;
    conditions.seed = seed;
    const std::vector<float> samples = SynthesizeBeacon(kFrameA, conditions);
    CwReceiver receiver(16000, {}, [](const BeaconLine&) {});
    receiver.Process(std::span<const float>(samples.data(), 16000 * 25));
    EXPECT_NEAR(receiver.Status().wordsPerMinute, 12.0, 1.5);
  }
}

TEST(AudioReceiver, StrongestKeyedToneWinsOverASteadyCarrier) {
  KeyingConditions conditions = Conditions(8000, 6.0, 30.0);
  std::vector<float> samples = SynthesizeBeacon(kFrameA, conditions);
  // A steady carrier three times as strong at 1500 Hz.
  for (std::size_t n = 0; n < samples.size(); ++n) {
    samples[n] += 3.0F * kSyntheticCarrierAmplitude *
                  static_cast<float>(std::sin(2.0 * std::numbers::pi * 1500.0 * static_cast<double>(n) / 8000.0));
  }
  EXPECT_EQ(Texts(Receive(samples, 8000)), std::vector<std::string>{kFrameA});
}

TEST(AudioReceiver, KeyHeldDownBetweenFramesBreaksNothing) {
  KeyingConditions conditions = Conditions(8000, 6.0, 30.0);
  std::vector<float> samples = SynthesizeBeacon(kFrameA, conditions);
  // Half a minute of unbroken carrier on the same tone, then the next frame.
  const std::size_t from = samples.size();
  samples.resize(from + 8000 * 30);
  for (std::size_t n = from; n < samples.size(); ++n) {
    samples[n] = kSyntheticCarrierAmplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * 700.0 * static_cast<double>(n) / 8000.0));
  }
  const std::vector<float> second = SynthesizeBeacon(kFrameB, conditions);
  samples.insert(samples.end(), second.begin(), second.end());
  const std::vector<std::string> lines = Texts(Receive(samples, 8000));
  ASSERT_GE(lines.size(), 2U);
  EXPECT_EQ(lines.front(), kFrameA);
  EXPECT_EQ(lines.back(), kFrameB);
}

TEST(AudioReceiver, DropoutInAFrameGivesNoWrongFrame) {
  KeyingConditions conditions = Conditions(8000, 6.0, 30.0);
  // Frame A takes about 34 s from 1 s on; three seconds of it are lost.
  conditions.dropout = std::make_pair(15.0, 18.0);
  const std::vector<BeaconLine> lines =
      Receive(SynthesizeBeacon(std::string(kFrameA) + " " + kFrameB, conditions), 8000);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().text, kFrameB);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].text);
    EXPECT_NE(CharactersWithoutBlanks(lines[i].text), 59U);
  }
}

std::size_t DifferingCharacters(const std::string& a, const std::string& b) {
  std::size_t count = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) count += a[i] != b[i] ? 1 : 0;
  return count;
}

TEST(AudioReceiver, WeakSignalFramesAreExactOrFlagged) {
  // Near the limit characters go wrong; a person checks the characters a frame line flags, so every
  // wrong one must be flagged uncertain.
  for (const unsigned seed : {1U, 2U, 3U, 4U, 5U, 6U}) {
    KeyingConditions conditions = Conditions(8000, -10.0, 30.0);
    conditions.seed = seed;
    const std::vector<BeaconLine> lines =
        Receive(SynthesizeBeacon(std::string(kFrameA) + " " + kFrameB + " " + kFrameA, conditions), 8000);
    for (const BeaconLine& line : lines) {
      if (CharactersWithoutBlanks(line.text) != 59U) continue;
      SCOPED_TRACE(line.text);
      const std::string sent =
          DifferingCharacters(line.text, kFrameA) <= DifferingCharacters(line.text, kFrameB) ? kFrameA : kFrameB;
      ASSERT_EQ(line.text.size(), sent.size());
      for (std::size_t i = 0; i < sent.size(); ++i) {
        if (line.text[i] != sent[i]) {
          EXPECT_TRUE(std::ranges::find(line.uncertain, i) != line.uncertain.end()) << i;
        }
      }
    }
  }
}

TEST(AudioReceiver, MostFramesExactAtMinusNineDb) {
  // Near the limit, noise can pass for an element stretched to the edge of what keying allows, or
  // for a dit squeezed into a gap; reading by the likeliest timing keeps most frames.
  int exact = 0;
  for (const unsigned seed : {1U, 2U, 3U, 4U, 5U, 6U}) {
    KeyingConditions conditions = Conditions(8000, -9.0, 25.0);
    conditions.seed = seed;
    const std::vector<BeaconLine> lines =
        Receive(SynthesizeBeacon(std::string(kFrameA) + " DE OH2KOR " + kFrameB, conditions), 8000);
    for (const BeaconLine& line : lines) {
      if (line.text == kFrameA || line.text == kFrameB) ++exact;
    }
  }
  EXPECT_GE(exact, 10) << "of 12 frames";
}

TEST(AudioReceiver, NoiseOrSilenceGivesNoFrame) {
  const int rate = 8000;
  std::mt19937 random(7);
  std::normal_distribution<float> gaussian(0.0F, 0.1F);
  std::vector<float> noise(static_cast<std::size_t>(rate) * 120);
  for (float& sample : noise) sample = gaussian(random);
  for (const BeaconLine& line : Receive(noise, rate)) {
    SCOPED_TRACE(line.text);
    EXPECT_NE(CharactersWithoutBlanks(line.text), 59U);
  }
  EXPECT_TRUE(Receive(std::vector<float>(static_cast<std::size_t>(rate) * 20, 0.0F), rate).empty());
  EXPECT_TRUE(Receive({}, rate).empty());
  // Broken samples: NaN, infinities, huge values, full-scale square waves.
  std::vector<float> broken(static_cast<std::size_t>(rate) * 20);
  for (std::size_t n = 0; n < broken.size(); ++n) {
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1e30F, (n / 40) % 2 == 0 ? 1.0F : -1.0F};
    broken[n] = values[(n / 4000) % 5];
  }
  for (const BeaconLine& line : Receive(broken, rate)) EXPECT_NE(CharactersWithoutBlanks(line.text), 59U) << line.text;
  // Rates outside what a recording may have are taken as the nearest that it may.
  EXPECT_TRUE(Receive(std::vector<float>(1000, 0.0F), 0).empty());
  EXPECT_TRUE(Receive(std::vector<float>(1000, 0.0F), 10'000'000).empty());
}

// ---- Live reception ----

struct LatencyCase {
  const char* name;
  KeyingConditions conditions;
  double mostSeconds;  // from a frame's last element to its line, in audio time
};

void PrintTo(const LatencyCase& c, std::ostream* out) { *out << c.name; }

class LiveLatency : public testing::TestWithParam<LatencyCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveLatency,
    testing::Values(
        LatencyCase{"Clean15Wpm", Conditions(8000, std::nullopt, 15.0), 1.0},
        LatencyCase{"ZeroDb20Wpm48kHzDrifting", With(Conditions(48000, 0.0, 20.0), [](KeyingConditions& c) { c.driftHzPerSecond = 20.0; }), 1.0},
        LatencyCase{"MinusSixDb25Wpm", Conditions(8000, -6.0, 25.0), 1.0},
        LatencyCase{"ZeroDb35Wpm", Conditions(8000, 0.0, 35.0), 1.0},
        LatencyCase{"ZeroDb12Wpm", Conditions(11025, 0.0, 12.0), 0.8},
        LatencyCase{"Clean10Wpm", Conditions(8000, std::nullopt, 10.0), 0.8}),
    [](const testing::TestParamInfo<LatencyCase>& param) { return std::string(param.param.name); });

TEST_P(LiveLatency, FrameLineFollowsItsLastElementPromptly) {
  // Fed in 50 ms blocks as from a sound card; the audio goes on after the last frame, so its line
  // must come while audio still arrives, not from Finish().
  KeyingConditions conditions = GetParam().conditions;
  conditions.tailSeconds = 3.0;
  const std::vector<std::string> frames{kFrameA, kFrameB};
  const std::vector<std::optional<double>> latencies =
      FrameLatencies(frames, std::string(kFrameA) + " " + kFrameB, conditions, 0.05);
  ASSERT_EQ(latencies.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(frames[i]);
    ASSERT_TRUE(latencies[i].has_value()) << "the frame did not come out exactly";
    EXPECT_GT(*latencies[i], 0.0);
    EXPECT_LT(*latencies[i], GetParam().mostSeconds);
  }
}

// ---- Files ----

class AudioFiles : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("korvatelis_receiver_tests_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

TEST_F(AudioFiles, ReadsEverySampleFormatAndMixesChannels) {
  std::vector<float> ramp(3000);
  for (std::size_t n = 0; n < ramp.size(); ++n) ramp[n] = static_cast<float>(n % 100) / 200.0F - 0.25F;
  struct Format {
    WavSamples samples;
    int channels;
    float tolerance;
  };
  for (const Format format : {Format{WavSamples::Unsigned8, 1, 0.01F}, Format{WavSamples::Pcm16, 2, 1e-4F},
                              Format{WavSamples::Pcm24, 1, 1e-6F}, Format{WavSamples::Float32, 3, 1e-7F}}) {
    SCOPED_TRACE(static_cast<int>(format.samples));
    const std::string path = Path("ramp.wav");
    ASSERT_TRUE(WriteWav(path, ramp, 22050, format.samples, format.channels));
    AudioFileReader reader;
    ASSERT_EQ(reader.Open(path), "");
    EXPECT_EQ(reader.SampleRate(), 22050);
    EXPECT_EQ(reader.Channels(), format.channels);
    EXPECT_EQ(reader.Frames(), 3000);
    std::vector<float> all;
    std::vector<float> block;
    while (reader.Read(block, 1024)) all.insert(all.end(), block.begin(), block.end());
    EXPECT_EQ(reader.Error(), "");
    ASSERT_EQ(all.size(), ramp.size());
    for (std::size_t n = 0; n < all.size(); n += 97) EXPECT_NEAR(all[n], ramp[n], format.tolerance) << n;
  }
}

TEST_F(AudioFiles, RefusesWhatIsNoRecording) {
  std::ofstream(Path("notes.wav")) << "6FBE02 1203 3639 4365 8205 4454 1787 3065 8808 1086 4694 -623 7840 6967 2\r\n";
  std::ofstream(Path("empty.wav")).flush();
  std::vector<float> tone(8000, 0.1F);
  ASSERT_TRUE(WriteWav(Path("whole.wav"), tone, 8000, WavSamples::Pcm16));
  std::filesystem::copy_file(Path("whole.wav"), Path("header_cut.wav"));
  std::filesystem::resize_file(Path("header_cut.wav"), 30);
  ASSERT_TRUE(WriteWav(Path("slow.wav"), tone, 4000, WavSamples::Pcm16));
  for (const char* name : {"notes.wav", "empty.wav", "header_cut.wav", "slow.wav", "missing.wav", "."}) {
    SCOPED_TRACE(name);
    AudioFileReader reader;
    EXPECT_NE(reader.Open(Path(name)), "");
    std::vector<float> block;
    EXPECT_FALSE(reader.Read(block, 100));
  }
  AudioFileReader reader;
  EXPECT_EQ(reader.Open(Path("slow.wav")), "sample rate 4000 Hz is outside 8000 to 192000 Hz");
  EXPECT_EQ(reader.Open(Path(".")), "is a folder");
}

TEST_F(AudioFiles, FileDeletedWhileReadIsReadToItsEnd) {
  std::vector<float> tone(8000, 0.1F);
  ASSERT_TRUE(WriteWav(Path("gone.wav"), tone, 8000, WavSamples::Pcm16));
  AudioFileReader reader;
  ASSERT_EQ(reader.Open(Path("gone.wav")), "");
  std::vector<float> block;
  ASSERT_TRUE(reader.Read(block, 1000));
  std::size_t frames = block.size();
  std::filesystem::remove(Path("gone.wav"));
  while (reader.Read(block, 1000)) frames += block.size();
  EXPECT_EQ(reader.Error(), "");
  EXPECT_EQ(frames, 8000U);
}

TEST_F(AudioFiles, TruncatedDataGivesWhatIsThere) {
  std::vector<float> tone(8000, 0.1F);
  ASSERT_TRUE(WriteWav(Path("cut.wav"), tone, 8000, WavSamples::Pcm16));
  std::filesystem::resize_file(Path("cut.wav"), 44 + 2 * 3000);
  AudioFileReader reader;
  ASSERT_EQ(reader.Open(Path("cut.wav")), "");
  std::size_t frames = 0;
  std::vector<float> block;
  while (reader.Read(block, 1000)) frames += block.size();
  EXPECT_EQ(frames, 3000U);
}

}  // namespace
}  // namespace korvatelis
