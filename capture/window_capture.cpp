#include "capture/window_capture.h"

#include <QWidget>

#include "capture/image_file.h"

namespace korvatelis {

QImage CaptureClientArea(QWidget* area) {
  if (area == nullptr) return {};
  const QSize logicalSize = area->size();
  if (logicalSize.isEmpty()) return {};
  QImage image(logicalSize, QImage::Format_RGB32);
  if (image.isNull()) return {};
  // One image pixel per logical pixel: the converter's fixed crop rectangle is in logical pixels, so
  // a grab at the screen's scale would cut the wrong part on a HiDPI screen.
  image.setDevicePixelRatio(1.0);
  // Whatever no widget paints (a child without a background) shows the window's colour, not garbage.
  image.fill(area->palette().color(area->backgroundRole()));
  area->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  return image;
}

std::optional<QString> WriteBmp(const QImage& image, const QByteArray& fileName) {
  return SaveImageFile(image, fileName, "bmp");
}

}  // namespace korvatelis
