#pragma once

#include <filesystem>

namespace korvatelis {

// The settings file to read: "conf.ini" in the program's folder when that file exists, otherwise
// "conf.ini" in the user's configuration folder (where an installed program, whose folder is not
// the user's to write, looks for it). An empty user folder always gives the program's folder.
std::filesystem::path ChooseConfigFile(const std::filesystem::path& programFolder,
                                       const std::filesystem::path& userConfigFolder);

}  // namespace korvatelis
