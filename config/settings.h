#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvatelis {

// Which program turns a screenshot bitmap into a PNG.
enum class PngConverter {
  External,  // the command-line converter nconvert
  Builtin,   // our own writer
};

// What conf.ini can choose. A default-made Settings is what the program uses without the file.
struct Settings {
  std::string ImagePath;              // put directly before screenshot file names; empty: the working folder
  bool ShowScreenshotButton = true;
  PngConverter Converter = PngConverter::External;
};

inline constexpr std::string_view kConfigFileName = "conf.ini";

// How many bytes of a settings file LoadSettingsFile reads, so that a huge file cannot stall start-up.
inline constexpr std::size_t kSettingsFileReadLimit = 1024 * 1024;

// Reads the text of a settings file; never fails, and any bytes give a result.
// - A UTF-8 byte order mark at the very start is skipped.
// - A line ends at CR LF, at CR or at LF.
// - Empty lines are skipped, and so is a line whose very first character is '#'. A '#' after
//   leading blanks does not make a comment: that line is read like any other.
// - A line's key is the text before its first '=', its value the text after that '=', both with
//   leading and trailing spaces and tabs removed; the value may itself contain '='. A line without
//   '=' is ignored, and so is a line with an unknown key. When a key occurs more than once, the last
//   line wins.
// - Keys match in any letter case (ASCII letters only; other bytes must be equal):
//     IMAGE_PATH     the value becomes ImagePath exactly as written, letter case kept.
//     SCREENSHOT     "YES" in any case shows the button; any other value, even empty, hides it.
//     PNG_CONVERTER  "BUILTIN" in any case gives Builtin; "NCONVERT" and any other value, External.
// Examples: "image_path = /home/ann/Shots/" -> ImagePath "/home/ann/Shots/";
//           "SCREENSHOT =" -> button hidden; " #SCREENSHOT=NO" -> nothing changes (unknown key).
Settings ReadSettings(std::string_view fileText);

// The settings file beside the program: `programFolder` joined with "conf.ini" by the platform's
// separator. An empty folder gives the bare name "conf.ini", which names it in the working folder.
std::filesystem::path ConfigPath(const std::filesystem::path& programFolder);

// Reads the settings file at `path` with ReadSettings; never throws and never waits on anything but
// the file's own bytes.
// - A missing path, anything that is not a regular file (a folder, a pipe, a device), a file that
//   cannot be opened, and a read that fails part way give default Settings.
// - Only the first kSettingsFileReadLimit bytes count (one byte more is read, to see whether a line
//   ends right at the limit). Of a longer file, the lines that end within those bytes are read; the
//   line the limit cuts, and everything after it, are ignored.
Settings LoadSettingsFile(const std::filesystem::path& path);

}  // namespace korvatelis
