/*
 * Chooses between the settings file beside the program and the one in the user folder.
 */
#include "config/config_location.h"

#include <system_error>

#include "config/settings.h"

namespace korvatelis {

std::filesystem::path ChooseConfigFile(const std::filesystem::path& programFolder,
                                       const std::filesystem::path& userConfigFolder) {
  const std::filesystem::path besideProgram = ConfigPath(programFolder);
  std::error_code error;
  // An error while checking, such as a denied permission, counts as the file being absent.
  if (std::filesystem::exists(besideProgram, error) || userConfigFolder.empty()) return besideProgram;
  return ConfigPath(userConfigFolder);
}

}  // namespace korvatelis
