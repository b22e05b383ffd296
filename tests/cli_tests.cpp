#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/decode_command.h"
#include "korvatelis_version.h"
#include "test_support.h"

namespace korvatelis {
namespace {

const std::string kDataFolder = KORVATELIS_TEST_DATA;
const std::string kMixedInput = kDataFolder + "/beacon_mixed.txt";

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << "cannot open " << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Standard input holding `content`, read from its start.
FilePtr StandardInputWith(std::string_view content) {
  FilePtr file(std::tmpfile());
  if (!file) return file;
  if (!content.empty()) std::fwrite(content.data(), 1, content.size(), file.get());  // data() of "" may be null
  std::rewind(file.get());
  return file;
}

struct RunResult {
  int exitCode;
  std::string out;
  std::string err;
};

RunResult RunCommand(const std::vector<std::string>& arguments, std::string_view standardInput = {}) {
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  FilePtr input = StandardInputWith(standardInput);
  EXPECT_NE(input, nullptr) << "cannot create a temporary file for standard input";
  std::ostringstream out, err;
  const int exitCode = RunDecodeCommand(views, input.get(), out, err);
  return {exitCode, out.str(), err.str()};
}

constexpr std::string_view kFramesHeader =
    "frame,line,Status,Bat 1 Volt [V],Bat 2 Volt [V],Bat 3 Volt [V],Bat 1 Temp [C],Bat 2 Temp [C],"
    "Bat 3 Temp [C],Upper Panel Temp [C],Lower Panel Temp [C],Inside Temp [C],Panel -Y Temp [C],"
    "Panel +X Temp [C],Panel -X Temp [C],Panel +Y Temp [C],Operation Mode\n";

// ---------------------------------------------------------------------------------------------
// Whole runs compared with golden CSV files

struct GoldenCase {
  std::string name;
  std::vector<std::string> arguments;
  bool fixtureOnStandardInput;
  std::string golden;
};

class GoldenRunTest : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRunTest, WritesGoldenCsv) {
  const GoldenCase& c = GetParam();
  const std::string input = c.fixtureOnStandardInput ? ReadWholeFile(kMixedInput) : std::string();
  const RunResult result = RunCommand(c.arguments, input);
  EXPECT_EQ(result.exitCode, kExitSuccess);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, ReadWholeFile(kDataFolder + "/" + c.golden));
}

INSTANTIATE_TEST_SUITE_P(
    MixedBeacon, GoldenRunTest,
    testing::Values(GoldenCase{"FramesFromFile", {kMixedInput}, false, "beacon_mixed.frames.csv"},
                    GoldenCase{"RssiFromFile", {"--rssi", kMixedInput}, false, "beacon_mixed.rssi.csv"},
                    GoldenCase{"RssiAfterFile", {kMixedInput, "--rssi"}, false, "beacon_mixed.rssi.csv"},
                    GoldenCase{"FramesFromStandardInput", {}, true, "beacon_mixed.frames.csv"},
                    GoldenCase{"FramesFromDash", {"-"}, true, "beacon_mixed.frames.csv"},
                    GoldenCase{"RssiFromDash", {"--rssi", "-"}, true, "beacon_mixed.rssi.csv"}),
    CaseName<GoldenCase>);

// ---------------------------------------------------------------------------------------------
// Options and failures

TEST(DecodeCommandTest, HelpPrintsUsage) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, {"--rssi", "--help"}, {"--help", "no-such-file.txt"}}) {
    SCOPED_TRACE(arguments.front());
    const RunResult result = RunCommand(arguments);
    EXPECT_EQ(result.exitCode, kExitSuccess);
    EXPECT_EQ(result.out.rfind("Usage: korvatelis-decode [--rssi] [FILE]\n", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("--version"), std::string::npos);
    EXPECT_EQ(result.err, "");
  }
}

TEST(DecodeCommandTest, VersionPrintsExactLine) {
  const RunResult result = RunCommand({"--version"});
  EXPECT_EQ(result.exitCode, kExitSuccess);
  EXPECT_EQ(result.out, "korvatelis-decode " KORVATELIS_VERSION "\n");
  EXPECT_EQ(result.err, "");
}

struct FailureCase {
  std::string name;
  std::vector<std::string> arguments;
  int exitCode;
  std::string err;  // the whole message, or its start when `errIsPrefix`
  bool errIsPrefix;
};

class FailingRunTest : public testing::TestWithParam<FailureCase> {};

TEST_P(FailingRunTest, ExitCodeAndOneLineMessage) {
  const FailureCase& c = GetParam();
  const RunResult result = RunCommand(c.arguments, "0001F4 0412 0398 0405 2150 1875 2010 -050 0325 1990 0110 -120 0075 0000 3\n");
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.out, "") << "nothing, not even the header row, is written on failure";
  if (c.errIsPrefix) {
    EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << result.err;
  } else {
    EXPECT_EQ(result.err, c.err);
  }
  ASSERT_FALSE(result.err.empty());
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "exactly one line: " << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingRunTest,
    testing::Values(
        FailureCase{"UnknownLongOption", {"--bogus"}, kExitUsage, "korvatelis-decode: unknown option '--bogus'", true},
        FailureCase{"UnknownShortOption", {"-x", kMixedInput}, kExitUsage, "korvatelis-decode: unknown option '-x'", true},
        FailureCase{"UnknownOptionBeatsHelp", {"--help", "--bogus"}, kExitUsage, "korvatelis-decode: unknown option", true},
        FailureCase{"TwoFiles", {kMixedInput, kMixedInput}, kExitUsage, "korvatelis-decode: more than one FILE", true},
        FailureCase{"MissingFile",
                    {kDataFolder + "/no-such-file.txt"},
                    kExitCannotRead,
                    "korvatelis-decode: cannot read '" + kDataFolder + "/no-such-file.txt': No such file or directory\n",
                    false},
        FailureCase{"MissingRelativeFile",
                    {"--rssi", "NAME"},
                    kExitCannotRead,
                    "korvatelis-decode: cannot read 'NAME': No such file or directory\n",
                    false},
        // After "--" an option-like argument is a file name.
        FailureCase{"DoubleDashEndsOptions",
                    {"--", "--version"},
                    kExitCannotRead,
                    "korvatelis-decode: cannot read '--version': No such file or directory\n",
                    false},
        FailureCase{"Folder",
                    {kDataFolder},
                    kExitCannotRead,
                    "korvatelis-decode: cannot read '" + kDataFolder + "': Is a directory\n",
                    false}),
    CaseName<FailureCase>);

// ---------------------------------------------------------------------------------------------
// Inputs without frames, and long inputs

TEST(DecodeCommandTest, InputWithoutFramesGivesHeaderOnly) {
  const struct {
    std::string name;
    std::string input;
  } cases[] = {
      {"empty", ""},
      {"junk and RSSI", "hello\r\nS1 7F 00 00 00\r\n\r\n"},
      {"frames joined without line ends", std::string(59, '1') + std::string(59, '2')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = RunCommand({}, c.input);
    EXPECT_EQ(result.exitCode, kExitSuccess);
    EXPECT_EQ(result.out, kFramesHeader);
    EXPECT_EQ(result.err, "");
  }
}

TEST(DecodeCommandTest, AByteOrderMarkDoesNotSpoilTheFirstLine) {
  const std::string frame = "0001F4 0412 0398 0401 2050 2100 1975 1500 1200 2200 0100 -050 0300 0450 3";
  const RunResult result = RunCommand({}, "\xEF\xBB\xBF" + frame + "\r\n");
  EXPECT_EQ(result.exitCode, kExitSuccess);
  EXPECT_EQ(result.out, std::string(kFramesHeader) +
                            "1,1,1F4,4.12,3.98,4.01,20.50,21.00,19.75,15.00,12.00,22.00,1.00,-0.50,3.00,4.50,3\n");
}

// The store keeps 100 records, but the command writes every frame of a long input; the input is
// larger than one read, so lines that straddle two reads are covered too.
TEST(DecodeCommandTest, WritesEveryFrameOfALongInput) {
  constexpr int kFrames = 2500;
  std::string input;
  std::string expected(kFramesHeader);
  for (int n = 1; n <= kFrames; ++n) {
    char line[96];
    std::snprintf(line, sizeof line, "%06X %04d 0398 0405 2150 1875 2010 -050 0325 1990 0110 -120 0075 0000 %d%s",
                  static_cast<unsigned>(n), n % 10000, n % 10, n % 3 == 0 ? "\n" : (n % 3 == 1 ? "\r\n" : "\r"));
    input += line;
    char status[16];
    std::snprintf(status, sizeof status, "%X", static_cast<unsigned>(n));
    char row[160];
    std::snprintf(row, sizeof row, "%d,%d,%s,%d.%02d,3.98,4.05,21.50,18.75,20.10,-0.50,3.25,19.90,1.10,-1.20,0.75,0.00,%d\n",
                  n, n, status, n / 100, n % 100, n % 10);
    expected += row;
  }
  ASSERT_GT(input.size(), std::size_t{1} << 16);
  const RunResult result = RunCommand({"-"}, input);
  EXPECT_EQ(result.exitCode, kExitSuccess);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, expected);
}

}  // namespace
}  // namespace korvatelis
