/*
 * Picks the settings file: conf.ini beside the program when it exists, otherwise conf.ini in the
 * user's configuration folder.
 */
#include "config_location.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <system_error>

#include "settings.h"

namespace korvatelis {

namespace {
// UTF-16 conversion keeps non-ASCII folder names intact.
std::filesystem::path PathOf(const QString& folder) { return std::filesystem::path(folder.toStdU16String()); }
}  // namespace

std::filesystem::path ChooseConfigFile(const std::filesystem::path& programFolder,
                                       const std::filesystem::path& userConfigFolder) {
  const std::filesystem::path besideProgram = ConfigPath(programFolder);
  std::error_code error;
  // With the error_code overload, an unreadable path counts as absent instead of throwing. An
  // empty user folder falls back to the program's folder.
  if (std::filesystem::exists(besideProgram, error) || userConfigFolder.empty()) return besideProgram;
  return ConfigPath(userConfigFolder);
}

std::filesystem::path DefaultConfigFile() {
  return ChooseConfigFile(PathOf(QCoreApplication::applicationDirPath()),
                          PathOf(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)));
}

}  // namespace korvatelis
