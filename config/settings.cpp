#include "config/settings.h"

#include <algorithm>
#include <fstream>
#include <ios>
#include <system_error>

#include "decoder/text_characters.h"

namespace korvatelis {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view upperCaseWord) {
  if (text.size() != upperCaseWord.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ToUpperAscii(text[i]) != upperCaseWord[i]) return false;
  }
  return true;
}

void ApplySettingLine(std::string_view line, Settings& settings) {
  if (line.empty() || line.front() == '#') return;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view key = TrimBlanks(line.substr(0, equals));
  const std::string_view value = TrimBlanks(line.substr(equals + 1));
  if (EqualsIgnoringCase(key, "IMAGE_PATH")) {
    settings.ImagePath.assign(value);  // paths are case-sensitive here, so the case is kept
  } else if (EqualsIgnoringCase(key, "SCREENSHOT")) {
    settings.ShowScreenshotButton = EqualsIgnoringCase(value, "YES");
  } else if (EqualsIgnoringCase(key, "PNG_CONVERTER")) {
    settings.Converter = EqualsIgnoringCase(value, "BUILTIN") ? PngConverter::Builtin : PngConverter::External;
  }
}

}  // namespace

Settings ReadSettings(std::string_view fileText) {
  Settings settings;
  // A byte order mark is no part of the first key.
  fileText = WithoutByteOrderMark(fileText);
  std::size_t start = 0;
  while (start < fileText.size()) {
    const std::size_t end = fileText.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      ApplySettingLine(fileText.substr(start), settings);
      break;
    }
    ApplySettingLine(fileText.substr(start, end - start), settings);
    start = end + 1;
    if (fileText[end] == '\r' && start < fileText.size() && fileText[start] == '\n') ++start;
  }
  return settings;
}

std::filesystem::path ConfigPath(const std::filesystem::path& programFolder) {
  return programFolder / kConfigFileName;
}

Settings LoadSettingsFile(const std::filesystem::path& path) {
  try {
    // Only a regular file is opened: opening a pipe could wait for a writer for ever, and a folder
    // or a device has no settings to give.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || error) return Settings{};

    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) return Settings{};
    // One byte more than the limit tells whether the file goes on past it.
    std::string text(kSettingsFileReadLimit + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad()) return Settings{};
    text.resize(static_cast<std::size_t>(file.gcount()));

    if (text.size() > kSettingsFileReadLimit) {
      // The last line within the limit may be cut short (a cut path would send screenshots to the
      // wrong place), so only lines whose end was seen count. A line end in the extra byte still
      // completes the line before it.
      const std::size_t lastLineEnd = text.find_last_of("\r\n");
      text.resize(lastLineEnd == std::string::npos ? 0 : std::min(lastLineEnd + 1, kSettingsFileReadLimit));
    }
    return ReadSettings(text);
  } catch (...) {
    // Only allocation can throw here; the program must still start, with its defaults.
    return Settings{};
  }
}

}  // namespace korvatelis
