#pragma once

#include <QColor>
#include <QRect>

namespace korvatelis {

// What the PNG keeps of a screenshot: the rectangle cut out of it, and the background colour that
// becomes transparent. Both are facts of the window that is captured, so its owner supplies them.
struct ScreenshotTrim {
  QRect crop;
  QColor transparentColour;
};

}  // namespace korvatelis
