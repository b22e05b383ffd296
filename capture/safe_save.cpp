#include "capture/safe_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <random>

namespace korvatelis {
namespace {

QString CannotWrite(const QByteArray& fileName, const QString& reason) {
  return QStringLiteral("Cannot write %1: %2").arg(QuotedFileName(fileName), reason);
}

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The folder a file name is in, absolute, as the system knows it; "" for a name without a file part.
QByteArray FolderOf(const QByteArray& fileName) {
  QByteArray absolute = fileName;
  if (!absolute.startsWith('/')) absolute = QFile::encodeName(QDir::currentPath()) + '/' + fileName;
  const qsizetype slash = absolute.lastIndexOf('/');
  QByteArray folder = absolute.left(slash);
  while (folder.endsWith('/')) folder.chop(1);
  return folder.isEmpty() ? QByteArray("/") : folder;
}

// A pipe or a device under the name would be replaced by a plain file when the temporary file is
// renamed into place (run as root onto /dev/null, that destroys the device), so only a regular file
// is ever replaced.
std::optional<QString> ReasonNotReplaceable(const QByteArray& fileName) {
  struct stat info {};
  if (::stat(fileName.constData(), &info) != 0) return std::nullopt;  // nothing there (yet)
  if (S_ISDIR(info.st_mode)) return QStringLiteral("it is a folder");
  if (!S_ISREG(info.st_mode)) {
    return QStringLiteral("it is not a regular file (a pipe or a device), so it is left as it is");
  }
  return std::nullopt;
}

// Reasons a person can act on, found before writing; the system's own texts are less clear.
std::optional<QString> ReasonNotWritable(const QByteArray& fileName) {
  if (const std::optional<QString> reason = ReasonNotReplaceable(fileName)) return reason;
  if (fileName.endsWith('/')) return QStringLiteral("the name ends in a folder, not a file");

  const QByteArray folder = FolderOf(fileName);
  struct stat info {};
  if (::stat(folder.constData(), &info) != 0) {
    return QStringLiteral("the folder %1 does not exist").arg(QuotedFileName(folder));
  }
  if (!S_ISDIR(info.st_mode)) return QStringLiteral("%1 is not a folder").arg(QuotedFileName(folder));
  if (::access(folder.constData(), W_OK) != 0) {
    return QStringLiteral("permission denied (the folder %1 is not writable)").arg(QuotedFileName(folder));
  }
  if (::access(fileName.constData(), F_OK) == 0 && ::access(fileName.constData(), W_OK) != 0) {
    return QStringLiteral("permission denied (the file is read-only)");
  }
  return std::nullopt;
}

// Creates a new file beside `fileName` under a name no other file has, with the permissions of the
// file it will replace (or the usual ones for a new file). Returns its descriptor, or -1 with errno.
int CreateTemporaryBeside(const QByteArray& fileName, QByteArray& temporaryName) {
  struct stat existing {};
  const bool replaces = ::stat(fileName.constData(), &existing) == 0;
  std::random_device randomness;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryName = fileName + '.' + QByteArray::number(static_cast<qulonglong>(randomness()), 36) + ".part";
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (replaces) ::fchmod(fd, existing.st_mode & 07777);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

QString QuotedFileName(const QString& fileName) {
  return QLatin1Char('\'') + QDir::toNativeSeparators(fileName) + QLatin1Char('\'');
}

QString QuotedFileName(const QByteArray& fileName) { return QuotedFileName(QFile::decodeName(fileName)); }

std::optional<QString> SaveFileSafely(const QByteArray& fileName, const FileFiller& fill) {
  if (fileName.isEmpty()) return QStringLiteral("Cannot write a file: no file name was given");
  if (fileName.contains('\0')) return CannotWrite(fileName, QStringLiteral("the name holds a NUL character"));
  if (const std::optional<QString> reason = ReasonNotWritable(fileName)) return CannotWrite(fileName, *reason);

  QByteArray temporaryName;
  const int fd = CreateTemporaryBeside(fileName, temporaryName);
  if (fd < 0) return CannotWrite(fileName, SystemReason(errno));
  std::optional<QString> reason;
  {
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
      reason = file.errorString();
    } else {
      reason = fill(file);
      if (!reason && !file.flush()) reason = file.errorString();
    }
  }
  // On disk before it takes the old file's place, so a crash cannot leave an empty file there.
  if (!reason && ::fsync(fd) != 0) reason = SystemReason(errno);
  if (::close(fd) != 0 && !reason) reason = SystemReason(errno);
  // Looked at again just before the rename: the name may have been taken while the file was filled.
  if (!reason) reason = ReasonNotReplaceable(fileName);
  if (!reason && ::rename(temporaryName.constData(), fileName.constData()) != 0) reason = SystemReason(errno);
  if (reason) {
    ::unlink(temporaryName.constData());
    return CannotWrite(fileName, *reason);
  }
  return std::nullopt;
}

}  // namespace korvatelis
