#pragma once

// The classic look of the windows: twip positions, fonts with their fallbacks, box colours.

#include <QColor>
#include <QFont>
#include <QRect>

namespace korvatelis {

// The window was laid out in twips; 15 twips make one pixel at 96 dots per inch.
constexpr int TwipsToPixels(int twips) { return twips / 15; }

constexpr QRect TwipRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

// "MS Sans Serif" at the given size, falling back to the closest sans-serif face installed.
QFont DialogFont(double pointSize, bool bold = false);

// Sets the background of a text box; does nothing when it already has that colour, so selecting a
// field repaints only the boxes that change.
void SetBaseColour(QWidget* box, const QColor& colour);

// "Courier New" at the given size, falling back to the closest monospace face installed.
QFont FixedFont(double pointSize);

}  // namespace korvatelis
