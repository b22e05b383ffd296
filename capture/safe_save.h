#pragma once

#include <QString>
#include <functional>
#include <optional>

class QIODevice;

namespace korvatelis {

// Fills the open file; returns nothing on success, otherwise the reason in plain words.
using FileFiller = std::function<std::optional<QString>(QIODevice& file)>;

// Writes `fileName` through a temporary file beside it that is renamed into place only when all was
// written, so a failure leaves neither a half-written file nor a damaged earlier one. Returns nullopt
// on success, otherwise "Cannot write '<name>': <reason>", with a missing folder, a path that is not
// a folder, and missing permission said in plain words, found before anything is written. Only a
// regular file is ever replaced: a name that is taken by a folder, a pipe or a device (looked at
// before writing and again before the rename) gives an error and is left untouched.
std::optional<QString> SaveFileSafely(const QString& fileName, const FileFiller& fill);

// The file name as a person would type it on this platform, in quotes, for error texts.
QString QuotedFileName(const QString& fileName);

}  // namespace korvatelis
