#pragma once

#include <filesystem>

namespace korvatelis {

// The settings file to read: "conf.ini" in the program's folder when that file exists, otherwise
// "conf.ini" in the user's configuration folder (where an installed program, whose folder is not
// the user's to write, looks for it).
std::filesystem::path ChooseConfigFile(const std::filesystem::path& programFolder,
                                       const std::filesystem::path& userConfigFolder);

// ChooseConfigFile for this program: its own folder and the user's configuration folder for
// "korvatelis" (on Linux ~/.config/korvatelis/).
std::filesystem::path DefaultConfigFile();

}  // namespace korvatelis
