/*
 * Checks the name and the image first, then lets SaveFileSafely own the temporary file while a
 * QImageWriter encodes into it.
 */
#include "capture/image_file.h"

#include <QImageWriter>

#include "capture/safe_save.h"

namespace korvatelis {

std::optional<QString> SaveImageFile(const QImage& image, const QByteArray& fileName, const char* format) {
  if (fileName.isEmpty()) return QStringLiteral("Cannot write a picture: no file name was given");
  if (image.isNull()) {
    return QStringLiteral("Cannot write %1: there is no picture to write").arg(QuotedFileName(fileName));
  }
  return SaveFileSafely(fileName, [&](QIODevice& file) -> std::optional<QString> {
    QImageWriter writer(&file, format);
    // The writer's own reason, which SaveFileSafely prefixes with the file's quoted name.
    if (!writer.write(image)) return writer.errorString();
    return std::nullopt;
  });
}

}  // namespace korvatelis
