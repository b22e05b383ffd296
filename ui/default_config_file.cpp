/*
 * Resolves the settings file for this program through ChooseConfigFile. It uses the executable's
 * folder and Qt's writable application configuration folder.
 */
#include "ui/default_config_file.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include "config/config_location.h"

namespace korvatelis {

namespace {
std::filesystem::path PathOf(const QString& folder) { return std::filesystem::path(folder.toStdU16String()); }
}  // namespace

std::filesystem::path DefaultConfigFile() {
  return ChooseConfigFile(PathOf(QCoreApplication::applicationDirPath()),
                          PathOf(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)));
}

}  // namespace korvatelis
