#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

class QWidget;

namespace korvatelis {

// The pixels of `area` and its children as a person sees them, at the widget's LOGICAL size
// (area->size()) whatever the screen's scale, in QImage::Format_RGB32 with device pixel ratio 1.
// Works on a hidden widget too. A null widget, a widget of zero width or height, or a picture too
// large to allocate gives a null image.
QImage CaptureClientArea(QWidget* area);

// Writes `image` as a Windows BMP file named `fileName` (its bytes, see safe_save.h), replacing a file of that name. The file
// is written under a temporary name beside it and renamed into place, so a failure leaves any earlier
// file untouched and no half-written one. Returns nullopt on success, otherwise a text naming the file
// and the reason in plain words, e.g. "Cannot write '/a/b/k.bmp': the folder '/a/b' does not exist"
// or "Cannot write 'k.bmp': permission denied (the folder '/x' is not writable)". A null image and an
// empty name are errors too, and write nothing.
std::optional<QString> WriteBmp(const QImage& image, const QByteArray& fileName);

}  // namespace korvatelis
