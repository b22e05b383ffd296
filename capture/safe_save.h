#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QIODevice;

namespace korvatelis {

// Fills the open file; returns nothing on success, otherwise the reason in plain words.
using FileFiller = std::function<std::optional<QString>(QIODevice& file)>;

// File names in this library are the bytes the system knows the file by (QFile::encodeName of a
// name a person typed or picked), so a name that is not UTF-8, such as a folder "caf\xE9" named in
// conf.ini, reaches the system as it is.

// Writes `fileName` through a temporary file beside it that is renamed into place only when all was
// written, so a failure leaves neither a half-written file nor a damaged earlier one; a replaced file
// keeps its permissions. Returns nullopt on success, otherwise "Cannot write '<name>': <reason>",
// with a missing folder, a path that is not a folder, and missing permission said in plain words,
// found before anything is written. Only a regular file is ever replaced: a name that is taken by a
// folder, a pipe or a device (looked at before writing and again before the rename) gives an error
// and is left untouched.
std::optional<QString> SaveFileSafely(const QByteArray& fileName, const FileFiller& fill);

// The file name as a person would type it on this platform, in quotes, for error texts. Bytes that
// are not UTF-8 show as replacement characters.
QString QuotedFileName(const QString& fileName);
QString QuotedFileName(const QByteArray& fileName);

}  // namespace korvatelis
