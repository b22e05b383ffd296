#include "capture/safe_save.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace korvatelis {
namespace {

QString CannotWrite(const QString& fileName, const QString& reason) {
  return QStringLiteral("Cannot write %1: %2").arg(QuotedFileName(fileName), reason);
}

// A pipe or a device under the name would be replaced by a plain file when the temporary file is
// renamed into place (run as root onto /dev/null, that destroys the device), so only a regular file
// is ever replaced.
std::optional<QString> ReasonNotReplaceable(const QFileInfo& file) {
  if (file.isDir()) return QStringLiteral("it is a folder");
  if (file.exists() && !file.isFile()) {
    return QStringLiteral("it is not a regular file (a pipe or a device), so it is left as it is");
  }
  return std::nullopt;
}

// Reasons a person can act on, found before writing; the writer's own texts are less clear.
std::optional<QString> ReasonNotWritable(const QString& fileName) {
  const QFileInfo file(fileName);
  if (const std::optional<QString> reason = ReasonNotReplaceable(file)) return reason;
  if (file.fileName().isEmpty()) return QStringLiteral("the name ends in a folder, not a file");

  const QString folderPath = file.absolutePath();
  const QFileInfo folder(folderPath);
  if (!folder.exists()) {
    return QStringLiteral("the folder %1 does not exist").arg(QuotedFileName(folderPath));
  }
  if (!folder.isDir()) return QStringLiteral("%1 is not a folder").arg(QuotedFileName(folderPath));
  if (!folder.isWritable()) {
    return QStringLiteral("permission denied (the folder %1 is not writable)").arg(QuotedFileName(folderPath));
  }
  if (file.exists() && !file.isWritable()) return QStringLiteral("permission denied (the file is read-only)");
  return std::nullopt;
}

}  // namespace

QString QuotedFileName(const QString& fileName) {
  return QLatin1Char('\'') + QDir::toNativeSeparators(fileName) + QLatin1Char('\'');
}

std::optional<QString> SaveFileSafely(const QString& fileName, const FileFiller& fill) {
  if (fileName.isEmpty()) return QStringLiteral("Cannot write a file: no file name was given");
  if (const std::optional<QString> reason = ReasonNotWritable(fileName)) return CannotWrite(fileName, *reason);

  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return CannotWrite(fileName, file.errorString());
  if (const std::optional<QString> reason = fill(file)) {
    file.cancelWriting();
    return CannotWrite(fileName, *reason);
  }
  // Looked at again just before the rename: the name may have been taken while the file was filled.
  if (const std::optional<QString> reason = ReasonNotReplaceable(QFileInfo(fileName))) {
    file.cancelWriting();
    return CannotWrite(fileName, *reason);
  }
  if (!file.commit()) return CannotWrite(fileName, file.errorString());
  return std::nullopt;
}

}  // namespace korvatelis
