#pragma once

#include <QImage>
#include <QString>
#include <optional>

namespace korvatelis {

// Writes `image` in `format` ("bmp", "png", ...) to `fileName` through a temporary file beside it that
// is renamed into place, so a failure leaves neither a half-written file nor a damaged earlier one.
// Returns nullopt on success, otherwise "Cannot write '<name>': <reason>", with a missing folder, a
// path that is not a folder, and missing permission said in plain words.
std::optional<QString> SaveImageFile(const QImage& image, const QString& fileName, const char* format);

// The file name as a person would type it on this platform, in quotes, for error texts.
QString QuotedFileName(const QString& fileName);

}  // namespace korvatelis
