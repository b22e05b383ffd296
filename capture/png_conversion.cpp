#include "capture/png_conversion.h"

#include <fcntl.h>
#include <unistd.h>
#include <libimagequant.h>

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QList>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "capture/file_names.h"
#include "capture/image_file.h"
#include "capture/safe_save.h"

namespace korvatelis {
namespace {

constexpr int kPaletteSize = 256;
// Flat areas (frames, boxes, the series, text) are where a shifted colour shows most; this many of
// the most frequent colours go into the palette exactly, libimagequant fits the rest around them.
constexpr int kExactFrequentColours = 64;

QRgb Opaque(QRgb pixel) { return pixel | 0xff000000u; }

using Histogram = QHash<QRgb, unsigned int>;  // opaque colour -> pixel count

struct LiqDeleter {
  void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
  void operator()(liq_histogram* histogram) const { liq_histogram_destroy(histogram); }
  void operator()(liq_result* result) const { liq_result_destroy(result); }
};
template <typename T>
using LiqPointer = std::unique_ptr<T, LiqDeleter>;

liq_color LiqColour(QRgb colour) {
  return {static_cast<unsigned char>(qRed(colour)), static_cast<unsigned char>(qGreen(colour)),
          static_cast<unsigned char>(qBlue(colour)), 255};
}

// At most `size` opaque colours that stand for the histogram: all of them when they fit, otherwise
// an adaptive palette from libimagequant that keeps the most frequent colours exact. Empty when
// libimagequant fails.
QList<QRgb> OpaquePalette(const Histogram& histogram, int size) {
  QList<QRgb> palette;
  if (histogram.size() <= size) {
    for (auto it = histogram.cbegin(); it != histogram.cend(); ++it) palette.append(it.key());
    return palette;
  }
  // In a fixed order (a QHash's differs from run to run), so the same picture gives the same PNG.
  std::vector<std::pair<QRgb, unsigned int>> counted(histogram.keyValueBegin(), histogram.keyValueEnd());
  std::sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;  // most frequent first
  });
  std::vector<liq_histogram_entry> entries;
  entries.reserve(counted.size());
  for (const auto& [colour, count] : counted) entries.push_back({LiqColour(colour), count});

  const LiqPointer<liq_attr> attr(liq_attr_create());
  if (!attr || liq_set_max_colors(attr.get(), size) != LIQ_OK || liq_set_speed(attr.get(), 1) != LIQ_OK) return {};
  const LiqPointer<liq_histogram> liqHistogram(liq_histogram_create(attr.get()));
  if (!liqHistogram) return {};
  const auto frequent = entries.begin() + std::min<std::ptrdiff_t>(kExactFrequentColours, std::ssize(entries));
  for (auto it = entries.begin(); it != frequent; ++it) {
    if (liq_histogram_add_fixed_color(liqHistogram.get(), it->color, 0) != LIQ_OK) return {};
  }
  if (liq_histogram_add_colors(liqHistogram.get(), attr.get(), entries.data(), static_cast<int>(entries.size()), 0) !=
      LIQ_OK) {
    return {};
  }
  liq_result* quantised = nullptr;
  if (liq_histogram_quantize(liqHistogram.get(), attr.get(), &quantised) != LIQ_OK) return {};
  const LiqPointer<liq_result> result(quantised);
  const liq_palette* liqPalette = liq_get_palette(result.get());
  for (unsigned int i = 0; i < liqPalette->count; ++i) {
    const liq_color& c = liqPalette->entries[i];
    palette.append(qRgb(c.r, c.g, c.b));
  }
  return palette;
}

int SquaredDistance(QRgb a, QRgb b) {
  const int red = qRed(a) - qRed(b);
  const int green = qGreen(a) - qGreen(b);
  const int blue = qBlue(a) - qBlue(b);
  return red * red + green * green + blue * blue;
}

uchar NearestEntry(const QList<QRgb>& palette, QRgb colour) {
  const auto nearest = std::min_element(palette.cbegin(), palette.cend(), [&](QRgb a, QRgb b) {
    return SquaredDistance(a, colour) < SquaredDistance(b, colour);
  });
  return static_cast<uchar>(nearest - palette.cbegin());
}

// The picture as an 8-bit palette image: the key colour becomes the one fully transparent entry;
// the other colours all stay exact when they fit into the rest of the palette, otherwise each
// becomes the nearest colour of an adaptive palette (no dithering, which would speckle flat areas).
QImage ToTransparentPalette(const QImage& picture, const QColor& transparentColour) {
  const QRgb key = Opaque(transparentColour.rgb());
  bool hasKey = false;
  Histogram histogram;
  for (int y = 0; y < picture.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb colour = Opaque(line[x]);
      if (colour == key) {
        hasKey = true;
      } else {
        ++histogram[colour];
      }
    }
  }

  QList<QRgb> palette = OpaquePalette(histogram, kPaletteSize - (hasKey ? 1 : 0));
  if (palette.isEmpty() && !histogram.isEmpty()) return {};
  QHash<QRgb, uchar> entryOf;
  for (auto it = histogram.cbegin(); it != histogram.cend(); ++it) {
    entryOf.insert(it.key(), NearestEntry(palette, it.key()));
  }
  const auto transparentEntry = static_cast<uchar>(palette.size());
  if (hasKey) palette.append(qRgba(qRed(key), qGreen(key), qBlue(key), 0));

  QImage result(picture.size(), QImage::Format_Indexed8);
  if (result.isNull()) return {};
  result.setColorTable(palette);
  for (int y = 0; y < picture.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    uchar* out = result.scanLine(y);
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb colour = Opaque(line[x]);
      out[x] = colour == key ? transparentEntry : entryOf.value(colour);
    }
  }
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
