/*
 * Tests the decode command's audio path from start to finish. A beacon transmission is synthesized
 * once and written as a WAV file and in other formats. The Decode helper passes each file to
 * RunDecodeCommand and captures the exit code, the bytes written to the output descriptor, and the
 * error stream. SetUpTestSuite must run before any test, because every TEST_F reads the shared
 * folder_ and samples_; TearDownTestSuite deletes the folder. The tests compare the recovered text
 * with the keyed lines and the CSV rows with those of the typed-text path, and they check read and
 * usage errors by exact message and exit code.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/decode_command.h"
#include "testaudio/synthetic_beacon.h"
#include "testaudio/wav_writer.h"

namespace korvatelis {
namespace {

// These two frame lines are keyed into the recording, and the tests expect them back word for
// word, so changing either one changes every expected output.
constexpr const char* kFrameA = "6FBE02 1203 3639 4365 8205 4454 1787 3065 8808 1086 4694 -623 7840 6967 2";
constexpr const char* kFrameB = "47C311 9029 -150 9292 5055 -952 1549 4507 -615 0589 -418 3516 3576 -866 6";

// Holds the result of one run: the exit code, everything written to the output descriptor, and
// everything written to the error stream.
struct CommandRun {
  int exitCode;
  std::string out;
  std::string err;
};

// Runs the command with standard input as its input descriptor and a temporary file as its output.
// If no temporary file can be made, it returns exit code -1 with the reason in err, which fails
// any test that expects 0, 1 or 2.
CommandRun Decode(const std::vector<std::string>& arguments) {
  // RunDecodeCommand takes string views, and these point into `arguments`, which outlives the
  // call.
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  // The command writes to a descriptor; a temporary file keeps what it wrote for reading back.
  std::FILE* output = std::tmpfile();
  if (output == nullptr) return {-1, "", "no temporary file"};
  std::ostringstream err;
  const int exitCode = RunDecodeCommand(views, STDIN_FILENO, fileno(output), err);
  std::string out;
  // The command wrote through the descriptor and moved the shared file offset to the end. Without
  // this rewind, fread would find nothing.
  std::rewind(output);
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, output)) > 0;) out.append(buffer, got);
  std::fclose(output);
  return {exitCode, out, err.str()};
}

// Splits on '\n' with getline. A final line end gives no empty last element, so "a\nb\n" gives two
// lines and "" gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The recordings are written once for all tests: two frames with a call sign between, keyed fast.
class AudioCommand : public testing::Test {
 protected:
  // The folder name carries gtest's random seed, so runs with different seeds do not share a
  // folder. The call sign sits between the two frames, separated only by spaces; the tests expect
  // the decoder to return it as three lines.
  static void SetUpTestSuite() {
    folder_ = std::filesystem::temp_directory_path() /
              ("korvatelis_cli_audio_tests_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder_);
    KeyingConditions conditions;
    conditions.sampleRate = 8000;
    conditions.wordsPerMinute = 34.0;
    conditions.snrDb = 10.0;
    samples_ = SynthesizeBeacon(std::string(kFrameA) + " DE OH2KOR " + kFrameB, conditions);
    ASSERT_TRUE(WriteWav(Path("beacon.wav"), samples_, 8000, WavSamples::Pcm16));
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

  // Joins a file name onto the suite folder. Every test reads and writes its files through this.
  static std::string Path(const std::string& name) { return (folder_ / name).string(); }

  // Both are set once in SetUpTestSuite and shared by all tests. samples_ is written again in each
  // format that EveryFormatAndChannelCountGivesTheSameText checks.
  static std::filesystem::path folder_;
  static std::vector<float> samples_;
};

std::filesystem::path AudioCommand::folder_;
std::vector<float> AudioCommand::samples_;

TEST_F(AudioCommand, TextIsTheRecoveredBeaconLines) {
  const CommandRun run = Decode({"--audio", Path("beacon.wav"), "--text"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, std::string(kFrameA) + "\nDE OH2KOR\n" + kFrameB + "\n");
}

TEST_F(AudioCommand, CsvIsTheTextPathsCsvWithAnUncertainColumn) {
  const CommandRun run = Decode({"--audio", Path("beacon.wav")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  // The same lines typed into a file and decoded as text give the same rows.
  const std::string typed = Path("typed.txt");
  std::ofstream(typed) << kFrameA << "\nDE OH2KOR\n" << kFrameB << "\n";
  // A bare file argument with no --audio selects the text path, which gives the same CSV without
  // the extra column.
  const std::vector<std::string> fromText = Lines(Decode({typed}).out);
  const std::vector<std::string> fromAudio = Lines(run.out);
  // Each output has three lines: the header and one row per frame. The call-sign line gives no
  // row.
  ASSERT_EQ(fromText.size(), 3U);
  ASSERT_EQ(fromAudio.size(), 3U);
  // The audio path adds a header column named Uncertain. Each row gains its value, which is 0 for
  // both frames of this recording.
  EXPECT_EQ(fromAudio[0], fromText[0] + ",Uncertain");
  EXPECT_EQ(fromAudio[1], fromText[1] + ",0");
  EXPECT_EQ(fromAudio[2], fromText[2] + ",0");
  // Line numbers count lines of the recovered text: the second frame is on line 3.
  EXPECT_EQ(fromAudio[1].substr(0, 11), "1,1,6FBE02,");
  EXPECT_EQ(fromAudio[2].substr(0, 11), "2,3,47C311,");
}

TEST_F(AudioCommand, EveryFormatAndChannelCountGivesTheSameText) {
  struct Case {
    const char* name;
    WavSamples samples;
    int channels;
  };
  // Each case writes the same samples in another encoding or with two channels. The text must
  // match exactly, so decoding may not depend on sample format or channel count.
  for (const Case c : {Case{"u8.wav", WavSamples::Unsigned8, 1}, Case{"pcm24.wav", WavSamples::Pcm24, 1},
                       Case{"float.wav", WavSamples::Float32, 1}, Case{"stereo.wav", WavSamples::Pcm16, 2},
                       Case{"beacon.flac", WavSamples::Flac16, 1}, Case{"beacon.ogg", WavSamples::OggVorbis, 2}}) {
    // All cases share one loop, so this names the failing case in the message.
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteWav(Path(c.name), samples_, 8000, c.samples, c.channels));
    const CommandRun run = Decode({"--audio", Path(c.name), "--text"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::string(kFrameA) + "\nDE OH2KOR\n" + kFrameB + "\n");
  }
}

TEST_F(AudioCommand, HintsAreAccepted) {
  // The hints come before --audio, so options are taken in any order. 700 and 34 lie inside the
  // ranges that the usage messages below state.
  const CommandRun run = Decode({"--tone", "700", "--wpm", "34", "--audio", Path("beacon.wav"), "--text"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Lines(run.out).front(), kFrameA);
}

// None of these four files is a recording: a text file, a zero-byte file, a WAV cut to 20 bytes
// inside its header, and a path that does not exist. Each must give exit 1, no output, and one
// line with the cannot-read prefix.
TEST_F(AudioCommand, WhatIsNoRecordingIsACannotRead) {
  std::ofstream(Path("notes.wav")) << kFrameA << "\r\n";
  std::ofstream(Path("empty.wav")).flush();
  std::filesystem::copy_file(Path("beacon.wav"), Path("header_cut.wav"), std::filesystem::copy_options::overwrite_existing);
  std::filesystem::resize_file(Path("header_cut.wav"), 20);
  for (const std::string name : {"notes.wav", "empty.wav", "header_cut.wav", "missing.wav"}) {
    SCOPED_TRACE(name);
    const CommandRun run = Decode({"--audio", Path(name)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    const std::string start = "korvatelis-decode: cannot read '" + Path(name) + "': ";
    EXPECT_EQ(run.err.substr(0, start.size()), start);
    // Requires at least one character of reason besides the final line end.
    EXPECT_GT(run.err.size(), start.size() + 1);
    EXPECT_EQ(run.err.back(), '\n');
  }
  // A missing file reports the system's message. A folder gets the command's own wording, 'is a
  // folder', which differs from the 'Is a directory' the text path gives in cli_tests.
  EXPECT_EQ(Decode({"--audio", Path("missing.wav")}).err,
            "korvatelis-decode: cannot read '" + Path("missing.wav") + "': No such file or directory\n");
  EXPECT_EQ(Decode({"--audio", folder_.string()}).err,
            "korvatelis-decode: cannot read '" + folder_.string() + "': is a folder\n");
}

TEST_F(AudioCommand, TruncatedRecordingGivesWhatItHolds) {
  // The data ends in the middle of the call sign: the first frame is all there.
  std::filesystem::copy_file(Path("beacon.wav"), Path("cut.wav"), std::filesystem::copy_options::overwrite_existing);
  // Adds one second to the keying time of the first frame and " DE" at 34 words per minute.
  const double seconds = 1.0 + KeyingSeconds(std::string(kFrameA) + " DE", 34.0);
  // Keeps the 44-byte header plus 2 bytes per mono 16-bit sample at 8000 Hz. For example, seconds
  // = 3.5 keeps 44 + 56000 bytes.
  std::filesystem::resize_file(Path("cut.wav"), 44 + 2 * static_cast<std::uintmax_t>(seconds * 8000));
  const CommandRun run = Decode({"--audio", Path("cut.wav"), "--text"});
  // A recording that ends early is no error: the command exits 0 and writes what it decoded.
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_FALSE(Lines(run.out).empty());
  EXPECT_EQ(Lines(run.out).front(), kFrameA);
}

// Each usage error exits 2 with no output and exactly its one-line message, ending in the help
// hint. A second plain name after --audio is refused as not going with it, while a second --audio
// counts as more than one FILE.
TEST(AudioCommandUsage, BadOptionsAreUsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--audio"}, "korvatelis-decode: option '--audio' needs a value (try 'korvatelis-decode --help')\n"},
      {{"--audio", "a.wav", "--tone", "5000"},
       "korvatelis-decode: --tone needs a frequency from 200 to 2500 Hz, not '5000' (try 'korvatelis-decode --help')\n"},
      {{"--audio", "a.wav", "--wpm", "fast"},
       "korvatelis-decode: --wpm needs a speed from 10 to 35, not 'fast' (try 'korvatelis-decode --help')\n"},
      {{"--audio", "a.wav", "b.wav"}, "korvatelis-decode: 'b.wav' does not go with --audio (try 'korvatelis-decode --help')\n"},
      {{"--audio", "a.wav", "--audio", "b.wav"}, "korvatelis-decode: more than one FILE given (try 'korvatelis-decode --help')\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const CommandRun run = Decode(c.arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message);
  }
}

TEST(AudioCommandUsage, HelpDocumentsTheAudioPath) {
  // --help wins even though x.wav does not exist. Its text must name each audio option and the
  // Uncertain column.
  const CommandRun run = Decode({"--audio", "x.wav", "--help"});
  EXPECT_EQ(run.exitCode, 0);
  for (const char* part : {"--audio FILE", "--text", "--tone HZ", "--wpm N", "Uncertain"}) {
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace korvatelis
