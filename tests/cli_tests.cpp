/*
 * Exercises RunDecodeCommand on the text path. Whole runs are compared byte for byte with golden
 * CSV files, and further tests cover help and version output, usage and read failures with their
 * exit codes and one-line messages, inputs without frames, line ends, and output that cannot be
 * written. Input and output are passed as descriptors. Finished runs use temporary files; where
 * the test must feed or drain the command while it runs, the command runs on another thread
 * through std::async and talks over pipes. The last tests check that each row leaves as soon as
 * its line arrives, that the command stops at the first failed write, and that peak memory stays
 * bounded for a very long line.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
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

using namespace std::chrono_literals;

namespace korvatelis {
namespace {

// The folder of fixture and golden files, taken from the KORVATELIS_TEST_DATA macro.
const std::string kDataFolder = KORVATELIS_TEST_DATA;
const std::string kMixedInput = kDataFolder + "/beacon_mixed.txt";

// Reads in binary mode, so line ends are compared as stored. A file that cannot be opened records
// a test failure and returns an empty string.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << "cannot open " << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A temporary file as a file descriptor, closed when done.
class TemporaryFile {
 public:
  // std::tmpfile may return null. Every member then treats the file as absent: Descriptor gives -1
  // and Contents gives an empty string.
  TemporaryFile() : file_(std::tmpfile()) {}
  ~TemporaryFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  // Copying is deleted because each copy would close the same FILE in its destructor.
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int Descriptor() const { return file_ == nullptr ? -1 : fileno(file_); }

  // Reads with pread from offset 0, so the file can be read back without rewinding and the
  // position the command left is neither used nor moved. Stops at end of file or on a read error.
  std::string Contents() const {
    std::string contents;
    if (file_ == nullptr) return contents;
    char buffer[4096];
    for (off_t offset = 0;;) {
      const ssize_t got = ::pread(Descriptor(), buffer, sizeof buffer, offset);
      if (got <= 0) return contents;
      contents.append(buffer, static_cast<std::size_t>(got));
      offset += got;
    }
  }

 private:
  std::FILE* file_;
};

struct RunResult {
  int exitCode;
  std::string out;
  std::string err;
};

// pwrite puts standardInput at offset 0 and leaves the descriptor's position at 0, so the command
// reads from the start. If a temporary file is missing, a failure is recorded but the run still
// goes ahead with descriptor -1.
RunResult RunCommand(const std::vector<std::string>& arguments, std::string_view standardInput = {}) {
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  TemporaryFile input, output;
  EXPECT_GE(input.Descriptor(), 0) << "cannot create a temporary file for standard input";
  EXPECT_GE(output.Descriptor(), 0) << "cannot create a temporary file for standard output";
  EXPECT_EQ(::pwrite(input.Descriptor(), standardInput.data(), standardInput.size(), 0),
            static_cast<ssize_t>(standardInput.size()));
  std::ostringstream err;
  const int exitCode = RunDecodeCommand(views, input.Descriptor(), output.Descriptor(), err);
  return {exitCode, output.Contents(), err.str()};
}

// The header row every frames CSV starts with, even when no frame is found. Tests build expected
// output by appending rows to it.
constexpr std::string_view kFramesHeader =
    "frame,line,Status,Bat 1 Volt [V],Bat 2 Volt [V],Bat 3 Volt [V],Bat 1 Temp [C],Bat 2 Temp [C],"
    "Bat 3 Temp [C],Upper Panel Temp [C],Lower Panel Temp [C],Inside Temp [C],Panel -Y Temp [C],"
    "Panel +X Temp [C],Panel -X Temp [C],Panel +Y Temp [C],Operation Mode\n";

// ---------------------------------------------------------------------------------------------
// Whole runs compared with golden CSV files

struct GoldenCase {
  // When fixtureOnStandardInput is set, the fixture's bytes are fed as standard input instead of
  // being named in the arguments.
  std::string name;
  std::vector<std::string> arguments;
  bool fixtureOnStandardInput;
  std::string golden;
};

class GoldenRunTest : public testing::TestWithParam<GoldenCase> {};

// A golden run must succeed, write nothing to the error stream, and write exactly the golden
// file's bytes.
TEST_P(GoldenRunTest, WritesGoldenCsv) {
  const GoldenCase& c = GetParam();
  const std::string input = c.fixtureOnStandardInput ? ReadWholeFile(kMixedInput) : std::string();
  const RunResult result = RunCommand(c.arguments, input);
  EXPECT_EQ(result.exitCode, kExitSuccess);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, ReadWholeFile(kDataFolder + "/" + c.golden));
}

// --rssi gives the same output before or after the file. With no file or with '-', the command
// reads standard input and must give the same CSV as reading the file.
INSTANTIATE_TEST_SUITE_P(
    MixedBeacon, GoldenRunTest,
    testing::Values(GoldenCase{"FramesFromFile", {kMixedInput}, false, "beacon_mixed.frames.csv"},
                    GoldenCase{"RssiFromFile", {"--rssi", kMixedInput}, false, "beacon_mixed.rssi.csv"},
                    GoldenCase{"RssiAfterFile", {kMixedInput, "--rssi"}, false, "beacon_mixed.rssi.csv"},
                    GoldenCase{"FramesFromStandardInput", {}, true, "beacon_mixed.frames.csv"},
                    GoldenCase{"FramesFromDash", {"-"}, true, "beacon_mixed.frames.csv"},
                    GoldenCase{"RssiFromDash", {"--rssi", "-"}, true, "beacon_mixed.rssi.csv"}),
    CaseName<GoldenCase>);

// The same file the window tests open in the input box: every character that ends a line there
// ends one here, so both give the same frames on the same line numbers.
INSTANTIATE_TEST_SUITE_P(
    LineEndsAsInTheInputBox, GoldenRunTest,
    testing::Values(GoldenCase{"Frames", {kDataFolder + "/line_ends.txt"}, false, "line_ends.frames.csv"},
                    GoldenCase{"Rssi", {"--rssi", kDataFolder + "/line_ends.txt"}, false, "line_ends.rssi.csv"}),
    CaseName<GoldenCase>);

// ---------------------------------------------------------------------------------------------
// Options and failures

TEST(DecodeCommandTest, HelpPrintsUsage) {
  // --help wins over --rssi and over a file that does not exist. The usage line must start the
  // output.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, {"--rssi", "--help"}, {"--help", "no-such-file.txt"}}) {
    SCOPED_TRACE(arguments.front());
    const RunResult result = RunCommand(arguments);
    EXPECT_EQ(result.exitCode, kExitSuccess);
    // rfind with position 0 can only match at the start, so this checks that the output starts
    // with the usage line.
    EXPECT_EQ(result.out.rfind("Usage: korvatelis-decode [--rssi] [FILE]\n", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("--version"), std::string::npos);
    EXPECT_NE(result.out.find("1  the input cannot be read or the output cannot be written"), std::string::npos)
        << "the help says that a failed write also gives exit code 1";
    EXPECT_EQ(result.err, "");
  }
}

TEST(DecodeCommandTest, VersionPrintsExactLine) {
  const RunResult result = RunCommand({"--version"});
  EXPECT_EQ(result.exitCode, kExitSuccess);
  // KORVATELIS_VERSION is a string literal, joined to the expected text at compile time.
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

// Standard input holds a valid frame line, so a failing case that still read it would write rows
// and fail the empty-output check. The message must be one line: its only '\n' is the last
// character.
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

// Usage errors give kExitUsage and are checked by prefix only. Read errors give kExitFailure with
// the whole message, where the reason is the system's text for the failed open. An unknown option
// wins over --help.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailingRunTest,
    testing::Values(
        FailureCase{"UnknownLongOption", {"--bogus"}, kExitUsage, "korvatelis-decode: unknown option '--bogus'", true},
        FailureCase{"UnknownShortOption", {"-x", kMixedInput}, kExitUsage, "korvatelis-decode: unknown option '-x'", true},
        FailureCase{"UnknownOptionBeatsHelp", {"--help", "--bogus"}, kExitUsage, "korvatelis-decode: unknown option", true},
        FailureCase{"TwoFiles", {kMixedInput, kMixedInput}, kExitUsage, "korvatelis-decode: more than one FILE", true},
        FailureCase{"MissingFile",
                    {kDataFolder + "/no-such-file.txt"},
                    kExitFailure,
                    "korvatelis-decode: cannot read '" + kDataFolder + "/no-such-file.txt': No such file or directory\n",
                    false},
        FailureCase{"MissingRelativeFile",
                    {"--rssi", "NAME"},
                    kExitFailure,
                    "korvatelis-decode: cannot read 'NAME': No such file or directory\n",
                    false},
        // After "--" an option-like argument is a file name.
        FailureCase{"DoubleDashEndsOptions",
                    {"--", "--version"},
                    kExitFailure,
                    "korvatelis-decode: cannot read '--version': No such file or directory\n",
                    false},
        FailureCase{"Folder",
                    {kDataFolder},
                    kExitFailure,
                    "korvatelis-decode: cannot read '" + kDataFolder + "': Is a directory\n",
                    false}),
    CaseName<FailureCase>);

// ---------------------------------------------------------------------------------------------
// Inputs without frames, and long inputs

TEST(DecodeCommandTest, InputWithoutFramesGivesHeaderOnly) {
  // Each of these inputs gives only the header row. The last is two 59-character runs with no line
  // end between them, which makes one 118-character line.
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
  // Each line is over 70 bytes, so 2500 of them exceed the 64 KiB asserted below. The line end
  // cycles by n % 3 through LF, CR LF and CR.
  constexpr int kFrames = 2500;
  std::string input;
  std::string expected(kFramesHeader);
  for (int n = 1; n <= kFrames; ++n) {
    char line[96];
    // The status is n in six hex digits and the first field is n as four decimals. For n = 123 the
    // line starts "00007B 0123" and ends in 3, and its row is "123,123,7B,1.23,…,3".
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
  // Checks that the input really is over 64 KiB.
  ASSERT_GT(input.size(), std::size_t{1} << 16);
  // '-' names standard input explicitly.
  const RunResult result = RunCommand({"-"}, input);
  EXPECT_EQ(result.exitCode, kExitSuccess);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, expected);
}


// ---------------------------------------------------------------------------------------------
// Lines end where the window's input box ends them

TEST(DecodeCommandTest, LinesEndWhereTheInputBoxEndsThem) {
  const std::string frame = "0001F4 0412 0398 0401 2050 2100 1975 1500 1200 2200 0100 -050 0300 0450 3";
  const std::string row = ",1F4,4.12,3.98,4.01,20.50,21.00,19.75,15.00,12.00,22.00,1.00,-0.50,3.00,4.50,3\n";
  const struct {
    std::string name;
    std::string input;
    std::string rows;  // after the header
  } cases[] = {
      {"CR LF, LF and CR", "x\r\n" + frame + "\n" + frame + "\r" + frame, "1,2" + row + "2,3" + row + "3,4" + row},
      {"U+2028 and U+2029", "x\xE2\x80\xA8" + frame + "\xE2\x80\xA9" + frame, "1,2" + row + "2,3" + row},
      {"U+FDD0 and U+FDD1", "\xEF\xB7\x90" + frame + "\xEF\xB7\x91" + frame, "1,2" + row + "2,3" + row},
      // Each is one more character of its line, which is then 60 characters long: no frame.
      {"NEL, form feed, U+FDD2", frame + "\xC2\x85" + frame + "\f" + frame + "\xEF\xB7\x92" + frame, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = RunCommand({}, c.input);
    EXPECT_EQ(result.exitCode, kExitSuccess);
    EXPECT_EQ(result.out, std::string(kFramesHeader) + c.rows);
  }
}

// ---------------------------------------------------------------------------------------------
// Output that cannot be written

const std::string kFrameLine = "0001F4 0412 0398 0401 2050 2100 1975 1500 1200 2200 0100 -050 0300 0450 3\r\n";

// Owns a raw descriptor and closes it at most once. Close sets it to -1, so a later Close or the
// destructor does nothing. Tests pass -1 on as a descriptor that is not open.
class Descriptor {
 public:
  explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return descriptor_; }
  void Close() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
  }

 private:
  int descriptor_;
};

// Each end is owned separately, so a test can close the write end to end the input while the read
// end stays open.
struct Pipe {
  Pipe() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    readEnd = std::make_unique<Descriptor>(ends[0]);
    writeEnd = std::make_unique<Descriptor>(ends[1]);
  }
  std::unique_ptr<Descriptor> readEnd, writeEnd;
};

// Loops because write may take fewer bytes than asked, as on a full pipe. Returns false on an
// error or on a write of zero bytes.
bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

struct WriteFailureCase {
  std::string name;
  std::vector<std::string> arguments;
  std::string input;
  bool toFullDisk;  // otherwise to a descriptor that is not open
  // The text strerror gives for the error the write gets.
  std::string reason;
};

class WriteFailureTest : public testing::TestWithParam<WriteFailureCase> {};

TEST_P(WriteFailureTest, ExitsWithOneAndSaysWhy) {
  const WriteFailureCase& c = GetParam();
  // Every write to /dev/full fails with ENOSPC, and every write to descriptor -1 fails with EBADF.
  const Descriptor full(c.toFullDisk ? ::open("/dev/full", O_WRONLY | O_CLOEXEC) : -1);
  if (c.toFullDisk) {
    ASSERT_GE(full.Get(), 0) << "no /dev/full";
  }
  TemporaryFile input;
  ASSERT_EQ(::pwrite(input.Descriptor(), c.input.data(), c.input.size(), 0), static_cast<ssize_t>(c.input.size()));
  const std::vector<std::string_view> views(c.arguments.begin(), c.arguments.end());
  std::ostringstream err;
  EXPECT_EQ(RunDecodeCommand(views, input.Descriptor(), full.Get(), err), kExitFailure);
  // Whatever was being written, the message is one line naming the reason.
  EXPECT_EQ(err.str(), "korvatelis-decode: cannot write the output: " + c.reason + "\n");
}

// Repeats kFrameLine until the text reaches 1 MiB, so many rows are written to the full device.
std::string ManyFrames() {
  std::string text;
  while (text.size() < (std::size_t{1} << 20)) text += kFrameLine;
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFailureTest,
    testing::Values(WriteFailureCase{"HelpToFullDisk", {"--help"}, "", true, "No space left on device"},
                    WriteFailureCase{"VersionToClosedOutput", {"--version"}, "", false, "Bad file descriptor"},
                    WriteFailureCase{"HeaderOnlyToFullDisk", {}, "", true, "No space left on device"},
                    WriteFailureCase{"RowsToFullDisk", {}, ManyFrames(), true, "No space left on device"},
                    WriteFailureCase{"RssiToClosedOutput", {"--rssi"}, "S1 7F 00 00 00\n", false, "Bad file descriptor"}),
    CaseName<WriteFailureCase>);

// Input that never ends must not keep the decoder going once its output has failed.
TEST(DecodeCommandTest, StopsAtTheFirstFailedWrite) {
  const Descriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_GE(full.Get(), 0) << "no /dev/full";
  Pipe input;
  // One frame is written and the write end stays open, so the input never ends; the command can
  // only return by stopping after the failed write.
  ASSERT_TRUE(WriteAll(input.writeEnd->Get(), kFrameLine));
  std::ostringstream err;
  auto run = std::async(std::launch::async, [&] {
    return RunDecodeCommand({}, input.readEnd->Get(), full.Get(), err);
  });
  // Waits up to 20 seconds for the command to return by itself.
  const bool stopped = run.wait_for(20s) == std::future_status::ready;
  input.writeEnd->Close();  // lets a decoder that went on reading finish, so the test ends either way
  EXPECT_TRUE(stopped) << "still reading input after the output failed";
  // get is reached only after the write end is closed, so it cannot wait for ever.
  EXPECT_EQ(run.get(), kExitFailure);
  EXPECT_EQ(err.str(), "korvatelis-decode: cannot write the output: No space left on device\n");
}

// ---------------------------------------------------------------------------------------------
// Rows as their lines arrive, and memory that does not grow with a line

// Reads from `descriptor` until `text` holds `lines` line ends or 20 s have passed.
std::string ReadLines(int descriptor, std::size_t lines) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // Counts line ends in everything read so far, since one read may bring part of a line or several
  // lines. Any timeout, poll error, end of file or read error stops the loop, and the caller
  // compares whatever text it got.
  while (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) < lines) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wanted{descriptor, POLLIN, 0};
    // poll waits only for the time left before the deadline, which is shared by all reads.
    if (::poll(&wanted, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// As with `tail -f beacon.log | korvatelis-decode | ...`: the input stays open, and each row must
// come out while the decoder waits for more.
TEST(DecodeCommandTest, WritesEachRowToAPipeAsItsLineArrives) {
  Pipe input, output;
  std::ostringstream err;
  auto run = std::async(std::launch::async, [&] {
    return RunDecodeCommand({}, input.readEnd->Get(), output.writeEnd->Get(), err);
  });
  const std::string row = "1F4,4.12,3.98,4.01,20.50,21.00,19.75,15.00,12.00,22.00,1.00,-0.50,3.00,4.50,3\n";
  ASSERT_TRUE(WriteAll(input.writeEnd->Get(), "noise\n" + kFrameLine));
  const std::string first = ReadLines(output.readEnd->Get(), 2);
  ASSERT_TRUE(WriteAll(input.writeEnd->Get(), kFrameLine));
  const std::string second = ReadLines(output.readEnd->Get(), 1);
  // Closing the write end ends the input; the command then returns, so get does not wait for ever.
  input.writeEnd->Close();
  EXPECT_EQ(run.get(), kExitSuccess);
  EXPECT_EQ(first, std::string(kFramesHeader) + "1,2," + row);
  EXPECT_EQ(second, "2,3," + row);
}

// On Linux ru_maxrss is the process's peak resident size so far, in kibibytes. It never falls, so
// tests compare how much it rose.
long PeakResidentKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// 256 MiB of blanks or letters on one line: blanks are no characters, so a frame after them is still
// a frame, and letters make the line too long to be anything; neither may be held in memory.
TEST(DecodeCommandTest, MemoryDoesNotGrowWithTheLengthOfALine) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const struct {
    std::string name;
    char filler;
    std::string rows;
  } cases[] = {
      {"blanks", ' ', "1,1,1F4,4.12,3.98,4.01,20.50,21.00,19.75,15.00,12.00,22.00,1.00,-0.50,3.00,4.50,3\n"},
      {"letters", 'A', ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One 1 MiB buffer is written 256 times, so the test's own data stays small.
    const std::string filler(kMiB, c.filler);
    const long peakBefore = PeakResidentKiB();
    Pipe input;
    TemporaryFile output;
    std::ostringstream err;
    auto run = std::async(std::launch::async, [&] {
      return RunDecodeCommand({}, input.readEnd->Get(), output.Descriptor(), err);
    });
    // The command reads the other end on its own thread. WriteAll blocks while the pipe is full,
    // so the command must keep reading for this loop to finish.
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(WriteAll(input.writeEnd->Get(), filler));
    // The frame follows the filler with no line end between, so it belongs to the same 256 MiB
    // line.
    ASSERT_TRUE(WriteAll(input.writeEnd->Get(), kFrameLine));
    input.writeEnd->Close();
    EXPECT_EQ(run.get(), kExitSuccess);
    EXPECT_EQ(output.Contents(), std::string(kFramesHeader) + c.rows);
    // Allows a rise of 64 MiB at the peak, a quarter of the line. The peak covers the whole
    // process, so the test's own buffers count too.
    EXPECT_LT(PeakResidentKiB() - peakBefore, 64 * 1024) << "KiB more at the peak";
  }
}

}  // namespace
}  // namespace korvatelis
