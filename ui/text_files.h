#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "decoder/csv_export.h"

namespace korvatelis {

// The largest file the input box takes: far more than any beacon log, small enough to stay usable.
inline constexpr qint64 kLargestTextFile = 16 * 1024 * 1024;

struct LoadedText {
  QString text;   // the file's contents; bytes that are not UTF-8 become replacement characters
  QString error;  // empty on success, otherwise a sentence for the person
};

// Reads a text file for the input box, without the UTF-8 byte order mark some editors put first. A
// file that cannot be read, anything that is not a regular file (a folder, a named pipe, a device),
// or a file larger than kLargestTextFile gives an error text and no contents. Never waits for a
// writer: a pipe is refused without being read.
LoadedText LoadTextFile(const QString& path);

// Writes `lines` (the input box's) as telemetry CSV to `path` with SaveFileSafely, so a failure never
// leaves half a file or destroys the old one. Returns an error text for the person, or nothing on
// success; then `rowsWritten`, when given, holds the number of rows below the header.
std::optional<QString> ExportCsvFile(const QString& path, CsvKind kind, const QStringList& lines,
                                     long long* rowsWritten = nullptr);

}  // namespace korvatelis
