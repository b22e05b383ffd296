#pragma once

#include <QColor>
#include <QGroupBox>
#include <QList>
#include <array>

#include "decoder/field_catalogue.h"

class QLabel;
class QLineEdit;
class QRadioButton;

namespace korvatelis {

// The "Telemetry" frame (Frame2): one row per field of a selector (Option1(i)), a read-only value box
// (Text1(i)) and a unit label (Label2(i)), in three columns. A selector switched on by a click or the
// keyboard raises fieldChosen; the owner decides what choosing a field does.
class FieldPanel : public QGroupBox {
  Q_OBJECT

 public:
  static inline const QColor kSelectedBoxColour{255, 255, 192};
  static inline const QColor kPlainBoxColour{255, 255, 255};

  explicit FieldPanel(QWidget* parent = nullptr);

  // Puts the catalogue's captions on the selectors and its units on the unit labels.
  void InitFieldCaptions();

  // Puts `text`, field i's `value` in its display format, in field i's value box. A text too wide
  // for the box (the "0.00" of a huge value) would show only a part, which reads as another number;
  // then the box shows the value in scientific notation with as many digits as fit ("9.00E97",
  // "-9E7"), and any text too wide shows its start. Indexes outside 0..15 change nothing.
  void SetValueText(int field, const QString& text, double value);

  // Highlights field i's value box and leaves only its selector on, without raising fieldChosen.
  // Indexes outside 0..15 change nothing.
  void ShowSelected(int field);

  // The chart caption for field i as its row reads: "Bat 2 Temp [C]", "Status"; "" outside 0..15.
  QString ChartCaption(int field) const;

  // The rows' controls in the order a person tabs through them: selector, value box, next row.
  QList<QWidget*> TabOrder() const;

 signals:
  void fieldChosen(int field);

 private:
  std::array<QRadioButton*, kFieldCount> selectors_{};  // Option1(i)
  std::array<QLineEdit*, kFieldCount> valueBoxes_{};    // Text1(i)
  std::array<QLabel*, kFieldCount> unitLabels_{};       // Label2(i)
};

}  // namespace korvatelis
