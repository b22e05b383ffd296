#include "ui/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QIODevice>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string_view>

#include "capture/safe_save.h"
#include "decoder/text_characters.h"

namespace korvatelis {

namespace {
QString CannotOpen(const QString& path, const QString& reason) {
  return QStringLiteral("Cannot open %1: %2").arg(QuotedFileName(path), reason);
}

// Why a file of this kind is no text for the box.
QString NotARegularFile(mode_t mode) {
  if (S_ISDIR(mode)) return QStringLiteral("it is a folder");
  if (S_ISFIFO(mode)) return QStringLiteral("it is a named pipe, not a regular file");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("it is a device, not a regular file");
  if (S_ISSOCK(mode)) return QStringLiteral("it is a socket, not a regular file");
  return QStringLiteral("it is not a regular file");
}

// Opens `path` for reading only if it is a regular file. Opening without waiting (O_NONBLOCK) and
// then asking the open file what it is means a pipe swapped in after any earlier look can never
// make the window wait for a writer. Returns the descriptor, or -1 with `error` set.
int OpenRegularFile(const QString& path, QString& error) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = CannotOpen(path, QString::fromLocal8Bit(std::strerror(errno)));
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = CannotOpen(path, NotARegularFile(info.st_mode));
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

LoadedText LoadTextFile(const QString& path) {
  QString error;
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return {{}, error};
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return {{}, CannotOpen(path, file.errorString())};
  }
  const QString tooLarge = CannotOpen(path, "it is larger than 16 MB, too large for the input box");
  if (file.size() > kLargestTextFile) return {{}, tooLarge};
  // Read one byte past the limit, so a file that grows or reports no size is still held to it.
  const QByteArray bytes = file.read(kLargestTextFile + 1);
  if (bytes.size() > kLargestTextFile) return {{}, tooLarge};
  if (file.error() != QFileDevice::NoError) {
    return {{}, QStringLiteral("Cannot read %1: %2").arg(QuotedFileName(path), file.errorString())};
  }
  const std::string_view text =
      WithoutByteOrderMark(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  return {QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), {}};
}

std::optional<QString> ExportCsvFile(const QString& path, CsvKind kind, const QStringList& lines,
                                     long long* rowsWritten) {
  std::ostringstream csv;
  TelemetryCsvWriter writer(csv, kind);
  for (const QString& line : lines) writer.AddLine(line.toStdString());
  const std::string bytes = csv.str();
  if (rowsWritten != nullptr) *rowsWritten = writer.RowsWritten();

  return SaveFileSafely(QFile::encodeName(path), [&](QIODevice& file) -> std::optional<QString> {
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
      return file.errorString();
    }
    return std::nullopt;
  });
}

}  // namespace korvatelis
