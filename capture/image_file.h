#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace korvatelis {

// Writes `image` in `format` ("bmp", "png", ...) to `fileName` with SaveFileSafely, so a failure
// leaves neither a half-written file nor a damaged earlier one. Returns nullopt on success, otherwise
// "Cannot write '<name>': <reason>"; a null image and an empty name are errors and write nothing.
std::optional<QString> SaveImageFile(const QImage& image, const QByteArray& fileName, const char* format);

}  // namespace korvatelis
