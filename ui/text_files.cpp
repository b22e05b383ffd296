#include "text_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextBlock>
#include <sstream>

namespace korvatelis {

namespace {
QString Quoted(const QString& path) { return "'" + QDir::toNativeSeparators(path) + "'"; }
}  // namespace

LoadedText LoadTextFile(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir()) return {{}, "Cannot open " + Quoted(path) + ": it is a folder."};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {{}, "Cannot open " + Quoted(path) + ": " + file.errorString() + "."};
  if (file.size() > kLargestTextFile) {
    return {{}, "Cannot open " + Quoted(path) + ": it is larger than 16 MB, too large for the input box."};
  }
  // Read one byte past the limit, so a file that grows or reports no size is still held to it.
  const QByteArray bytes = file.read(kLargestTextFile + 1);
  if (bytes.size() > kLargestTextFile) {
    return {{}, "Cannot open " + Quoted(path) + ": it is larger than 16 MB, too large for the input box."};
  }
  if (file.error() != QFileDevice::NoError) {
    return {{}, "Cannot read " + Quoted(path) + ": " + file.errorString() + "."};
  }
  // A mark that an editor put before UTF-8 text is no character of the first line.
  const QByteArrayView text = QByteArrayView(bytes).startsWith("\xEF\xBB\xBF") ? QByteArrayView(bytes).sliced(3) : bytes;
  return {QString::fromUtf8(text), {}};
}

std::optional<QString> ExportCsvFile(const QString& path, CsvKind kind, const QTextDocument& document) {
  std::ostringstream csv;
  TelemetryCsvWriter writer(csv, kind);
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    writer.AddLine(block.text().toStdString());
  }
  const std::string bytes = csv.str();

  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return "Cannot write " + Quoted(path) + ": " + file.errorString() + ".";
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return "Cannot write " + Quoted(path) + ": " + reason + ".";
  }
  if (!file.commit()) return "Cannot write " + Quoted(path) + ": " + file.errorString() + ".";
  return std::nullopt;
}

}  // namespace korvatelis
