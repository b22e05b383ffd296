/*
 * Tests the settings reader and the code that finds and loads the settings file. Parameterised
 * tables drive ReadSettings with file text and give the expected image path, screenshot-button
 * flag and PNG converter. Further tests feed it odd bytes, NUL bytes and very long lines.
 * ConfigPath and ChooseConfigFile are checked for where conf.ini is looked for. LoadSettingsFile
 * is checked against real files in a fresh temporary folder per test: missing, empty and
 * unreadable files, special files, links, and files at and past kSettingsFileReadLimit, where
 * anything the loader does not read gives the defaults.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "config/config_location.h"
#include "config/settings.h"
#include "test_support.h"

namespace korvatelis {

// Readable failure messages instead of a bare number.
void PrintTo(PngConverter converter, std::ostream* out) {
  *out << (converter == PngConverter::Builtin ? "Builtin" : "External");
}

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// The defaults are no image path, the screenshot button shown, and the External converter. Every
// case where the file is not read must give exactly these.
void ExpectDefaults(const Settings& settings) {
  EXPECT_EQ(settings.ImagePath, "");
  EXPECT_TRUE(settings.ShowScreenshotButton);
  EXPECT_EQ(settings.Converter, PngConverter::External);
}

// ---------------------------------------------------------------------------------------------
// Reading the text of a settings file

struct ReadCase {
  // The expected settings that ReadSettings must give for text.
  const char* name;
  std::string text;
  std::string imagePath;
  bool showScreenshotButton;
  PngConverter converter;
};

class ReadSettingsTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadSettingsTest, GivesTheExpectedSettings) {
  const ReadCase& c = GetParam();
  const Settings settings = ReadSettings(c.text);
  EXPECT_EQ(settings.ImagePath, c.imagePath);
  EXPECT_EQ(settings.ShowScreenshotButton, c.showScreenshotButton);
  EXPECT_EQ(settings.Converter, c.converter);
}

// Short names keep each table row on one line.
constexpr auto External = PngConverter::External;
constexpr auto Builtin = PngConverter::Builtin;

// A file that hides the button first, so that a later line can only show it again by being read.
const std::string kHiddenFirst = "SCREENSHOT=NO\n";

// Only the word YES, in any letter case and with blanks and tabs around it trimmed, shows the
// button. Any other value hides it, including an empty one, Y, TRUE, or YES followed by more
// words. For each key, the last line wins.
INSTANTIATE_TEST_SUITE_P(ScreenshotKey, ReadSettingsTest, testing::Values(
    ReadCase{"NoFileTextShowsTheButton", "", "", true, External},
    ReadCase{"LowerCaseYesShows", "screenshot = yes", "", true, External},
    ReadCase{"LowerCaseYesShowsAfterNo", kHiddenFirst + "screenshot = yes", "", true, External},
    ReadCase{"MixedCaseYesShowsAfterNo", kHiddenFirst + "Screenshot = Yes", "", true, External},
    ReadCase{"UpperCaseNoHides", "SCREENSHOT=NO", "", false, External},
    ReadCase{"EmptyValueHides", "SCREENSHOT =", "", false, External},
    ReadCase{"BlanksOnlyValueHides", "SCREENSHOT = \t ", "", false, External},
    ReadCase{"LetterYHides", "SCREENSHOT = Y", "", false, External},
    ReadCase{"TrueHides", "SCREENSHOT = TRUE", "", false, External},
    ReadCase{"YesWithMoreWordsHides", "SCREENSHOT = YES please", "", false, External},
    ReadCase{"TabsAroundKeyAndValueAreTrimmed", kHiddenFirst + "\tSCREENSHOT\t=\tYES\t", "", true, External},
    ReadCase{"TextAfterHashIsPartOfTheValue", "SCREENSHOT = YES # show it", "", false, External},
    ReadCase{"LastLineWinsHidden", "SCREENSHOT=YES\nSCREENSHOT=NO\n", "", false, External},
    ReadCase{"LastLineWinsShown", "SCREENSHOT=NO\nSCREENSHOT=YES\n", "", true, External}),
    CaseName<ReadCase>);

// The image path keeps its letter case, its inner blanks, and any '=' or '#'. Only the first '='
// splits key from value, so "IMAGE_PATH==/x/" gives "=/x/". Blanks and tabs at the ends are
// trimmed, and a later line, even one with an empty value, replaces an earlier one.
INSTANTIATE_TEST_SUITE_P(ImagePathKey, ReadSettingsTest, testing::Values(
    ReadCase{"KeepsLetterCaseOfUnixPath", "image_path = /home/ann/Shots/", "/home/ann/Shots/", true, External},
    ReadCase{"KeepsLetterCaseOfWindowsPath", "image_path = c:\\shots\\", "c:\\shots\\", true, External},
    ReadCase{"MixedCaseKey", "Image_Path=/Data/", "/Data/", true, External},
    ReadCase{"BlanksInsideValueKept", "IMAGE_PATH =  /my shots/Day 1/ \t", "/my shots/Day 1/", true, External},
    ReadCase{"ValueMayContainEquals", "IMAGE_PATH = /a=b/c==d/", "/a=b/c==d/", true, External},
    ReadCase{"ValueMayStartWithEquals", "IMAGE_PATH==/x/", "=/x/", true, External},
    ReadCase{"HashInsideValueKept", "IMAGE_PATH = /shots/#1/", "/shots/#1/", true, External},
    ReadCase{"SecondLineWins", "IMAGE_PATH = /first/\nIMAGE_PATH = /second/\n", "/second/", true, External},
    ReadCase{"LaterEmptyValueWins", "IMAGE_PATH = /first/\nIMAGE_PATH =\n", "", true, External},
    ReadCase{"Utf8BytesKept", "IMAGE_PATH = /home/zo\xC3\xAB/Bilder/", "/home/zo\xC3\xAB/Bilder/", true, External}),
    CaseName<ReadCase>);

// Only BUILTIN, in any case and trimmed, selects Builtin. Any other value, including an empty one
// or a longer word, sets External, so a later line undoes an earlier BUILTIN.
INSTANTIATE_TEST_SUITE_P(PngConverterKey, ReadSettingsTest, testing::Values(
    ReadCase{"AbsentIsExternal", "IMAGE_PATH=/a/", "/a/", true, External},
    ReadCase{"UpperCaseBuiltin", "PNG_CONVERTER=BUILTIN", "", true, Builtin},
    ReadCase{"LowerCaseBuiltinAndKey", "png_converter = builtin", "", true, Builtin},
    ReadCase{"MixedCaseBuiltinTrimmed", "Png_Converter =\t Builtin \t", "", true, Builtin},
    ReadCase{"NconvertAfterBuiltin", "PNG_CONVERTER=BUILTIN\nPNG_CONVERTER=nconvert\n", "", true, External},
    ReadCase{"UnknownValueAfterBuiltin", "PNG_CONVERTER=BUILTIN\nPNG_CONVERTER=MAGICK\n", "", true, External},
    ReadCase{"EmptyValueAfterBuiltin", "PNG_CONVERTER=BUILTIN\nPNG_CONVERTER=\n", "", true, External},
    ReadCase{"LongerWordIsNotBuiltin", "PNG_CONVERTER=BUILTINS", "", true, External}),
    CaseName<ReadCase>);

// CR, LF and CR LF each end a line, but LF followed by CR is two line ends, and empty lines are
// skipped. A byte order mark is dropped only at the very start of the text; anywhere else it
// becomes part of a key that matches nothing.
INSTANTIATE_TEST_SUITE_P(LineEnds, ReadSettingsTest, testing::Values(
    ReadCase{"LineFeedOnly", "IMAGE_PATH=/a/\nSCREENSHOT=NO\nPNG_CONVERTER=BUILTIN\n", "/a/", false, Builtin},
    ReadCase{"CarriageReturnOnly", "IMAGE_PATH=/a/\rSCREENSHOT=NO\rPNG_CONVERTER=BUILTIN\r", "/a/", false, Builtin},
    ReadCase{"CarriageReturnLineFeed", "IMAGE_PATH=/a/\r\nSCREENSHOT=NO\r\nPNG_CONVERTER=BUILTIN\r\n", "/a/", false,
             Builtin},
    ReadCase{"MixedLineEnds", "IMAGE_PATH=/a/\r\nSCREENSHOT=NO\nPNG_CONVERTER=BUILTIN\r", "/a/", false, Builtin},
    ReadCase{"NoLineEndAfterLastLine", "SCREENSHOT=NO\nIMAGE_PATH=/a/", "/a/", false, External},
    ReadCase{"LineFeedThenCarriageReturnIsTwoLineEnds", "IMAGE_PATH=/a/\n\rSCREENSHOT=NO", "/a/", false, External},
    ReadCase{"EmptyLinesBetweenSettings", "\n\r\nIMAGE_PATH=/a/\n\n\r\r\n\nSCREENSHOT=NO\n\n", "/a/", false, External},
    // Notepad's UTF-8 files start with a byte order mark; the first key must still be found.
    ReadCase{"ByteOrderMarkBeforeFirstKey", "\xEF\xBB\xBFSCREENSHOT=NO\r\nIMAGE_PATH=/a/\r\n", "/a/", false, External},
    ReadCase{"ByteOrderMarkLaterIsPartOfTheKey", "SCREENSHOT=NO\n\xEF\xBB\xBFSCREENSHOT=YES\n", "", false, External}),
    CaseName<ReadCase>);

// A line starting with '#' is skipped. A '#' after leading blanks is no comment: it starts an
// unknown key. Lines without '=', with an empty key, or with an unknown key are ignored, and
// reading goes on after them.
INSTANTIATE_TEST_SUITE_P(OtherLines, ReadSettingsTest, testing::Values(
    ReadCase{"CommentThatReadsLikeImagePath", "#IMAGE_PATH = /secret/", "", true, External},
    ReadCase{"CommentThatReadsLikeScreenshot", "#SCREENSHOT=NO", "", true, External},
    ReadCase{"CommentBetweenSettings", "IMAGE_PATH=/a/\n# SCREENSHOT=NO\nPNG_CONVERTER=BUILTIN", "/a/", true, Builtin},
    ReadCase{"IndentedHashIsUnknownKey", " #SCREENSHOT=NO\n\t#IMAGE_PATH=/secret/\nPNG_CONVERTER=BUILTIN", "", true,
             Builtin},
    ReadCase{"LineWithoutEqualsDoesNotStopReading", "IMAGE_PATH=/a/\nJUST SOME WORDS\nSCREENSHOT=NO\n", "/a/", false,
             External},
    ReadCase{"KeyWordWithoutEqualsIgnored", "SCREENSHOT=NO\nSCREENSHOT\nIMAGE_PATH /b/\n", "", false, External},
    ReadCase{"BlanksOnlyLineIgnored", "   \nSCREENSHOT=NO", "", false, External},
    ReadCase{"EqualsOnlyLineIgnored", "=\n = YES\nIMAGE_PATH=/a/", "/a/", true, External},
    ReadCase{"UnknownKeysIgnored", "IMAGE_PATHS=/x/\nIMAGE PATH=/y/\nSCREEN_SHOT=NO\nFOO=BAR\nPNG=BUILTIN", "", true,
             External},
    ReadCase{"UnknownKeyBetweenSettings", "IMAGE_PATH=/a/\nCOLOUR=RED\nSCREENSHOT=NO", "/a/", false, External}),
    CaseName<ReadCase>);

// ---------------------------------------------------------------------------------------------
// Odd bytes: every input gives a defined result

TEST(ReadSettingsOddBytes, EveryByteInsideImagePath) {
  // Tries every byte value between x and y. Only CR and LF end the line there; every other byte,
  // control bytes and bytes above 127 included, is kept in the path, and the SCREENSHOT line after
  // it must still be read.
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    SCOPED_TRACE("byte " + std::to_string(byte));
    const Settings settings = ReadSettings("IMAGE_PATH=x"s + c + "y\nSCREENSHOT=NO\n");
    if (c == '\r' || c == '\n') {
      EXPECT_EQ(settings.ImagePath, "x");  // the line ends there; "y" is a line without '='
    } else {
      EXPECT_EQ(settings.ImagePath, "x"s + c + "y");
    }
    EXPECT_FALSE(settings.ShowScreenshotButton);
  }
}

TEST(ReadSettingsOddBytes, NulIsAnOrdinaryByte) {
  // The s suffix keeps the embedded NUL bytes in the std::string; a plain literal would end at the
  // first NUL. A line holding only a NUL has no '=', so it is skipped.
  const Settings settings = ReadSettings(
      "SCREENSHOT=NO\nIMAGE_PATH=/a\0b/\n\0\nSCREENSHOT\0=YES\nSCREENSHOT=YES\0\nPNG_CONVERTER=BUILTIN"s);
  EXPECT_EQ(settings.ImagePath, "/a\0b/"s);
  EXPECT_FALSE(settings.ShowScreenshotButton);  // neither "SCREENSHOT\0" is the key nor "YES\0" the word
  EXPECT_EQ(settings.Converter, PngConverter::Builtin);
}

TEST(ReadSettingsOddBytes, InvalidUtf8KeptAsWritten) {
  // Bytes that are not valid UTF-8 are neither checked nor replaced. The odd key is skipped, the
  // path keeps its bytes, and the malformed SCREENSHOT value hides the button.
  const Settings settings = ReadSettings("\xFF\xFE=\x80\nIMAGE_PATH=/\xC3(\xFF/\nSCREENSHOT=\xC0\xAF");
  EXPECT_EQ(settings.ImagePath, "/\xC3(\xFF/");
  EXPECT_FALSE(settings.ShowScreenshotButton);
}

TEST(ReadSettingsOddBytes, TenMegabyteLineWithoutEqualsIsSkipped) {
  // A line of ten million bytes with no '=' is skipped, and the lines after it are still read.
  const std::string text = std::string(10'000'000, 'A') + "\nSCREENSHOT=NO\nIMAGE_PATH=/a/";
  const Settings settings = ReadSettings(text);
  EXPECT_FALSE(settings.ShowScreenshotButton);
  EXPECT_EQ(settings.ImagePath, "/a/");
}

TEST(ReadSettingsOddBytes, TenMegabyteImagePathKeptWhole) {
  // 10'000'002 bytes with '/' at each end. The blanks and CR LF around it are trimmed, so the path
  // must come back byte for byte.
  std::string path(10'000'002, 'q');
  path.front() = '/';
  path.back() = '/';
  const Settings settings = ReadSettings("SCREENSHOT=NO\nIMAGE_PATH = " + path + " \r\n");
  // EXPECT_TRUE, not EXPECT_EQ: a failure should not print ten megabytes.
  EXPECT_TRUE(settings.ImagePath == path) << "ImagePath has " << settings.ImagePath.size() << " bytes";
  EXPECT_FALSE(settings.ShowScreenshotButton);
}

// ---------------------------------------------------------------------------------------------
// Where the file is

struct PathCase {
  const char* name;
  fs::path programFolder;
  std::string expected;
};

TEST(ConfigPathSettings, JoinsProgramFolderAndFileName) {
  // A trailing separator is not doubled, and an empty folder gives the bare file name, which names
  // a file in the working folder.
  const std::vector<PathCase> cases = {
      {"absolute folder", "/opt/korvatelis", "/opt/korvatelis/conf.ini"},
      {"folder with trailing separator", "/opt/korvatelis/", "/opt/korvatelis/conf.ini"},
      {"relative folder", "bin", "bin/conf.ini"},
      {"folder with blanks", "/home/ann/My Programs", "/home/ann/My Programs/conf.ini"},
      {"root folder", "/", "/conf.ini"},
      {"empty folder names the working folder", "", "conf.ini"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = ConfigPath(c.programFolder);
    EXPECT_EQ(path.native(), c.expected);
    EXPECT_EQ(path.filename().native(), "conf.ini");
  }
}

// ---------------------------------------------------------------------------------------------
// Loading the file

class LoadSettingsFileTest : public testing::Test {
 protected:
  // Each test gets a fresh folder named with the process id and a random number. create_directory
  // returns false if the folder already exists, which fails the test instead of reusing another
  // run's files.
  void SetUp() override {
    std::random_device randomSource;
    folder_ = fs::temp_directory_path() /
              ("korvatelis_config_tests_" + std::to_string(::getpid()) + "_" + std::to_string(randomSource()));
    ASSERT_TRUE(fs::create_directory(folder_)) << folder_;
  }

  // Gives conf.ini its owner permissions back before the folder is removed. Errors are ignored
  // because conf.ini may not exist or may not be a file.
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(folder_ / "conf.ini", fs::perms::owner_all, ignored);
    fs::remove_all(folder_, ignored);
  }

  // Writes in binary mode, so line ends and NUL bytes reach the disk unchanged. The name may
  // include a subfolder that already exists. A failed write records a failure, but the path is
  // still returned.
  fs::path WriteFile(const std::string& name, const std::string& bytes) {
    const fs::path path = folder_ / name;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    EXPECT_TRUE(out.good()) << "could not write " << path;
    return path;
  }

  fs::path folder_;
};

// Appends one comment line so that `text` ends exactly at byte `size`.
void PadWithCommentTo(std::string& text, std::size_t size) {
  // Needs room for at least '#' and '\n'. With a 14-byte text and size 20, it appends '#', four
  // 'x' and '\n'.
  ASSERT_GE(size, text.size() + 2);
  text += '#';
  text.append(size - text.size() - 1, 'x');
  text += '\n';
}

TEST_F(LoadSettingsFileTest, ReadsAFile) {
  // Uses CR LF line ends, a leading comment and lower-case keys, all in one real file.
  const fs::path path =
      WriteFile("conf.ini", "# screenshots\r\nimage_path = /home/ann/Shots/\r\nSCREENSHOT = no\r\nPNG_CONVERTER = Builtin\r\n");
  const Settings settings = LoadSettingsFile(path);
  EXPECT_EQ(settings.ImagePath, "/home/ann/Shots/");
  EXPECT_FALSE(settings.ShowScreenshotButton);
  EXPECT_EQ(settings.Converter, PngConverter::Builtin);
}

// While neither file exists, the user folder's conf.ini is chosen, or the program folder's when
// the user folder is empty. Once the program folder holds conf.ini, that file is chosen.
TEST_F(LoadSettingsFileTest, ChoosesTheProgramFolderFirstThenTheUserFolder) {
  const fs::path programFolder = folder_ / "program";
  const fs::path userFolder = folder_ / "user";
  ASSERT_TRUE(fs::create_directory(programFolder));
  ASSERT_TRUE(fs::create_directory(userFolder));
  EXPECT_EQ(ChooseConfigFile(programFolder, userFolder), userFolder / "conf.ini");
  EXPECT_EQ(ChooseConfigFile(programFolder, ""), programFolder / "conf.ini");
  WriteFile("program/conf.ini", "SCREENSHOT=NO\n");
  EXPECT_EQ(ChooseConfigFile(programFolder, userFolder), programFolder / "conf.ini");
}

TEST_F(LoadSettingsFileTest, ReadsTheFileThatConfigPathNames) {
  WriteFile("conf.ini", "IMAGE_PATH=/from/conf/\n");
  EXPECT_EQ(LoadSettingsFile(ConfigPath(folder_)).ImagePath, "/from/conf/");
}

// A file that cannot be read as settings gives the defaults, not an error.
TEST_F(LoadSettingsFileTest, MissingFileGivesDefaults) { ExpectDefaults(LoadSettingsFile(folder_ / "conf.ini")); }

TEST_F(LoadSettingsFileTest, MissingFolderGivesDefaults) {
  ExpectDefaults(LoadSettingsFile(folder_ / "no such folder" / "conf.ini"));
}

TEST_F(LoadSettingsFileTest, EmptyPathGivesDefaults) { ExpectDefaults(LoadSettingsFile(fs::path())); }

TEST_F(LoadSettingsFileTest, EmptyFileGivesDefaults) { ExpectDefaults(LoadSettingsFile(WriteFile("conf.ini", ""))); }

TEST_F(LoadSettingsFileTest, FolderGivesDefaults) {
  ASSERT_TRUE(fs::create_directory(folder_ / "conf.ini"));
  ExpectDefaults(LoadSettingsFile(folder_ / "conf.ini"));
}

TEST_F(LoadSettingsFileTest, UnreadableFileGivesDefaults) {
  // Root ignores permission bits, so the file would be read and the test would fail for the wrong
  // reason.
  if (::geteuid() == 0) GTEST_SKIP() << "running as root, which reads a file whatever its permissions";
  const fs::path path = WriteFile("conf.ini", "IMAGE_PATH=/a/\nSCREENSHOT=NO\n");
  fs::permissions(path, fs::perms::none);
  ExpectDefaults(LoadSettingsFile(path));
}

// A pipe with no writer would block a reader for ever.
TEST_F(LoadSettingsFileTest, NamedPipeGivesDefaultsWithoutWaiting) {
  const fs::path path = folder_ / "conf.ini";
  // A named pipe with no writer: if LoadSettingsFile waited on it, this test would never finish.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  ExpectDefaults(LoadSettingsFile(path));
}

// Endless zero bytes: only a regular file is read.
TEST_F(LoadSettingsFileTest, DeviceGivesDefaults) {
  if (!fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero on this machine";
  ExpectDefaults(LoadSettingsFile("/dev/zero"));
}

TEST_F(LoadSettingsFileTest, SymbolicLinkToAFileIsFollowed) {
  const fs::path target = WriteFile("real.ini", "IMAGE_PATH=/linked/\n");
  // The link's target is an ordinary file, and its setting must be read.
  fs::create_symlink(target, folder_ / "conf.ini");
  EXPECT_EQ(LoadSettingsFile(folder_ / "conf.ini").ImagePath, "/linked/");
}

TEST_F(LoadSettingsFileTest, DanglingSymbolicLinkGivesDefaults) {
  fs::create_symlink(folder_ / "gone.ini", folder_ / "conf.ini");
  ExpectDefaults(LoadSettingsFile(folder_ / "conf.ini"));
}

// All 256 byte values come before the settings, and more binary bytes sit between them, yet both
// setting lines are still read.
TEST_F(LoadSettingsFileTest, BinaryBytesAroundSettingsAreReadThrough) {
  std::string bytes;
  for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
  bytes += "\nIMAGE_PATH=/after/binary/\n\0\xFF\xFE\x01\x89PNG\r\n\x1A\nSCREENSHOT=NO\n"s;
  const Settings settings = LoadSettingsFile(WriteFile("conf.ini", bytes));
  EXPECT_EQ(settings.ImagePath, "/after/binary/");
  EXPECT_FALSE(settings.ShowScreenshotButton);
}

TEST_F(LoadSettingsFileTest, FileOfExactlyTheLimitIsReadWhole) {
  std::string text = "SCREENSHOT=NO\n";
  const std::string last = "IMAGE_PATH=/last/";
  // kSettingsFileReadLimit is the most bytes read. The padding makes the last line end exactly at
  // the limit, with no line end, and that line still counts.
  PadWithCommentTo(text, kSettingsFileReadLimit - last.size());
  text += last;  // no line end: the file ends right at the limit
  ASSERT_EQ(text.size(), kSettingsFileReadLimit);
  const Settings settings = LoadSettingsFile(WriteFile("conf.ini", text));
  EXPECT_EQ(settings.ImagePath, "/last/");
  EXPECT_FALSE(settings.ShowScreenshotButton);
}

TEST_F(LoadSettingsFileTest, LinesPastTheLimitAreNotRead) {
  std::string text = "IMAGE_PATH=/first/\n";
  // The padding ends with a line end exactly at the limit, so the lines after it are not read: the
  // first path and the default button remain.
  PadWithCommentTo(text, kSettingsFileReadLimit);
  text += "SCREENSHOT=NO\nIMAGE_PATH=/past/limit/\n";
  const Settings settings = LoadSettingsFile(WriteFile("conf.ini", text));
  EXPECT_EQ(settings.ImagePath, "/first/");
  EXPECT_TRUE(settings.ShowScreenshotButton);
}

TEST_F(LoadSettingsFileTest, LineCutByTheLimitIsIgnored) {
  std::string text = "IMAGE_PATH=/first/\n";
  PadWithCommentTo(text, kSettingsFileReadLimit - 15);
  // Only "IMAGE_PATH=/cut" lies within the limit. A line cut by the limit is dropped rather than
  // read as a shorter path.
  text += "IMAGE_PATH=/cut/at/the/limit/\n";  // its first 15 bytes are within the limit
  const Settings settings = LoadSettingsFile(WriteFile("conf.ini", text));
  EXPECT_EQ(settings.ImagePath, "/first/");
}

TEST_F(LoadSettingsFileTest, LineWhoseEndFollowsTheLimitCounts) {
  // The line's last character is the last byte within the limit, and its CR, LF or CR LF lies past
  // the limit. The line is still read, but the SCREENSHOT line after it is not, so the button
  // stays shown.
  for (const std::string lineEnd : {"\n", "\r", "\r\n"}) {
    // std::to_string of a char prints its code: 10 for LF, 13 for CR.
    SCOPED_TRACE("line end " + std::to_string(lineEnd.size()) + " bytes, first " + std::to_string(lineEnd[0]));
    std::string text = "IMAGE_PATH=/first/\n";
    const std::string line = "IMAGE_PATH=/second/";
    PadWithCommentTo(text, kSettingsFileReadLimit - line.size());
    text += line + lineEnd + "SCREENSHOT=NO\n";  // the line's text fills the limit exactly
    const Settings settings = LoadSettingsFile(WriteFile("conf.ini", text));
    EXPECT_EQ(settings.ImagePath, "/second/");
    EXPECT_TRUE(settings.ShowScreenshotButton);
  }
}

TEST_F(LoadSettingsFileTest, LineEndRightBeforeTheLimitKeepsItsLine) {
  std::string text = "IMAGE_PATH=/first/\n";
  const std::string line = "IMAGE_PATH=/second/\r";
  PadWithCommentTo(text, kSettingsFileReadLimit - line.size());
  // The CR is within the limit and the LF past it. The CR alone ends the line, so /second/ is read
  // and /third/ is not.
  text += line + "\nIMAGE_PATH=/third/\n";  // the LF of this CR LF is the first byte past the limit
  EXPECT_EQ(LoadSettingsFile(WriteFile("conf.ini", text)).ImagePath, "/second/");
}

TEST_F(LoadSettingsFileTest, TenMegabyteSingleLineGivesDefaults) {
  // The first line runs past the limit and is dropped, and the SCREENSHOT line after it is beyond
  // the limit too, so the defaults remain.
  const std::string text = "IMAGE_PATH=/" + std::string(10'000'000, 'z') + "/\nSCREENSHOT=NO\n";
  ExpectDefaults(LoadSettingsFile(WriteFile("conf.ini", text)));
}

}  // namespace
}  // namespace korvatelis
