#pragma once

#include <filesystem>

namespace korvatelis {

// ChooseConfigFile for this program: its own folder and the user's configuration folder for
// "korvatelis" (on Linux ~/.config/korvatelis/).
std::filesystem::path DefaultConfigFile();

}  // namespace korvatelis
