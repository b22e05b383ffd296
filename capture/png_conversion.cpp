#include "capture/png_conversion.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QList>
#include <QSet>
#include <cerrno>
#include <cstring>

#include "capture/file_names.h"
#include "capture/image_file.h"
#include "capture/safe_save.h"

namespace korvatelis {
namespace {

constexpr int kPaletteSize = 256;
// 6 x 7 x 6 = 252 colours leave room for the transparent entry; green gets the extra level because
// the eye tells green shades apart best.
constexpr int kRedLevels = 6;
constexpr int kGreenLevels = 7;
constexpr int kBlueLevels = 6;

QRgb Opaque(QRgb pixel) { return pixel | 0xff000000u; }

int NearestLevel(int value, int levels) {
  const int steps = levels - 1;
  const int step = (value * steps + 127) / 255;
  return (step * 255 + steps / 2) / steps;
}

QRgb Quantised(QRgb colour) {
  return qRgb(NearestLevel(qRed(colour), kRedLevels), NearestLevel(qGreen(colour), kGreenLevels),
              NearestLevel(qBlue(colour), kBlueLevels));
}

// The picture as an 8-bit palette image: the key colour becomes one fully transparent entry, all
// other colours stay exact when they fit into the rest of the palette, else they are rounded.
QImage ToTransparentPalette(const QImage& picture, const QColor& transparentColour) {
  const QRgb key = Opaque(transparentColour.rgb());
  const QRgb transparentEntry = qRgba(qRed(key), qGreen(key), qBlue(key), 0);

  bool hasKey = false;
  QSet<QRgb> opaqueColours;
  for (int y = 0; y < picture.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb colour = Opaque(line[x]);
      if (colour == key) {
        hasKey = true;
      } else if (opaqueColours.size() <= kPaletteSize) {  // one past the limit is enough to know
        opaqueColours.insert(colour);
      }
    }
  }
  const bool keepExact = opaqueColours.size() <= kPaletteSize - (hasKey ? 1 : 0);

  QImage result(picture.size(), QImage::Format_Indexed8);
  if (result.isNull()) return {};
  QList<QRgb> palette;
  QHash<QRgb, uchar> paletteIndex;
  for (int y = 0; y < picture.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    uchar* out = result.scanLine(y);
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb colour = Opaque(line[x]);
      const QRgb entry = colour == key ? transparentEntry : keepExact ? colour : Quantised(colour);
      auto found = paletteIndex.constFind(entry);
      if (found == paletteIndex.constEnd()) {
        found = paletteIndex.insert(entry, static_cast<uchar>(palette.size()));
        palette.append(entry);
      }
      out[x] = *found;
    }
  }
  result.setColorTable(palette);
  return result;
}

}  // namespace

std::optional<QString> ConvertBmpToPng(const QByteArray& bmpName, const ScreenshotTrim& trim) {
  if (bmpName.isEmpty()) return QStringLiteral("Cannot convert a screenshot: no file name was given");
  const QString quotedBmp = QuotedFileName(bmpName);
  // Opened by its bytes, which a QString name could not carry when they are not UTF-8.
  const int fd = ::open(bmpName.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return QStringLiteral("Cannot read %1: the file does not exist").arg(quotedBmp);
    return QStringLiteral("Cannot read %1: %2").arg(quotedBmp, QString::fromLocal8Bit(std::strerror(errno)));
  }
  QFile bmpFile;
  if (!bmpFile.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return QStringLiteral("Cannot read %1: %2").arg(quotedBmp, bmpFile.errorString());
  }
  QImageReader reader(&bmpFile);
  const QImage source = reader.read();
  bmpFile.close();
  if (source.isNull()) return QStringLiteral("Cannot read %1: %2").arg(quotedBmp, reader.errorString());

  const QRect crop = trim.crop.intersected(source.rect());
  if (crop.isEmpty()) {
    return QStringLiteral("Cannot convert %1: the picture is only %2 x %3 pixels and does not reach the area "
                          "to keep, which starts at x %4, y %5")
        .arg(quotedBmp)
        .arg(source.width())
        .arg(source.height())
        .arg(trim.crop.x())
        .arg(trim.crop.y());
  }
  // ARGB32 unpremultiplied, so the colour channels are the BMP's own whatever alpha it carries.
  const QImage png = ToTransparentPalette(source.copy(crop).convertToFormat(QImage::Format_ARGB32), trim.transparentColour);
  if (png.isNull()) return QStringLiteral("Cannot convert %1: not enough memory").arg(quotedBmp);

  const QByteArray pngName = ConvertedFileName(bmpName);
  if (const std::optional<QString> error = SaveImageFile(png, pngName, "png")) return error;

  if (::unlink(bmpName.constData()) != 0) {
    return QStringLiteral("Wrote %1 but cannot remove %2: %3")
        .arg(QuotedFileName(pngName), quotedBmp, QString::fromLocal8Bit(std::strerror(errno)));
  }
  return std::nullopt;
}

}  // namespace korvatelis
