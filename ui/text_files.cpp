#include "ui/text_files.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <sstream>
#include <string_view>

#include "capture/safe_save.h"
#include "decoder/text_characters.h"

namespace korvatelis {

namespace {
QString CannotOpen(const QString& path, const QString& reason) {
  return QStringLiteral("Cannot open %1: %2").arg(QuotedFileName(path), reason);
}
}  // namespace

LoadedText LoadTextFile(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir()) return {{}, CannotOpen(path, "it is a folder")};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {{}, CannotOpen(path, file.errorString())};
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

  return SaveFileSafely(path, [&](QIODevice& file) -> std::optional<QString> {
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
      return file.errorString();
    }
    return std::nullopt;
  });
}

}  // namespace korvatelis
