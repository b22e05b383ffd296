#include "ui/window_style.h"

#include <QPalette>
#include <QStringList>
#include <QWidget>

namespace korvatelis {

QFont DialogFont(double pointSize, bool bold) {
  QFont font;
  // Liberation Sans shares Arial's metrics, the nearest to the designed face on most Linux desktops.
  font.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arial", "DejaVu Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(pointSize);
  font.setBold(bold);
  return font;
}

void SetBaseColour(QWidget* box, const QColor& colour) {
  QPalette palette = box->palette();
  if (palette.color(QPalette::Base) == colour) return;
  palette.setColor(QPalette::Base, colour);
  box->setPalette(palette);
}

QFont FixedFont(double pointSize) {
  QFont font;
  // Liberation Mono shares Courier New's metrics.
  font.setFamilies({"Courier New", "Liberation Mono", "DejaVu Sans Mono"});
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setBold(false);  // not inherited from the bold window font
  font.setPointSizeF(pointSize);
  return font;
}

}  // namespace korvatelis
