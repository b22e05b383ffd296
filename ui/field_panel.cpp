#include "ui/field_panel.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <algorithm>

#include "ui/window_style.h"

namespace korvatelis {

namespace {

// Where a field's row sits inside the frame: three columns, rows 240 twips apart.
struct FieldRowPlace {
  int selectorLeft;
  int valueLeft;
  int unitLeft;
  int top;
};

FieldRowPlace FieldRowPlaceOf(int field) {
  const int column = field < 6 ? 0 : (field < 12 ? 1 : 2);
  static constexpr int kFirstField[] = {0, 6, 12};
  static constexpr int kSelectorLeft[] = {120, 3360, 6600};
  static constexpr int kValueLeft[] = {2040, 5280, 8520};
  static constexpr int kUnitLeft[] = {2760, 6000, 9240};
  const int row = field - kFirstField[column];
  // Field 0's value box is wider, so its unit label moves right.
  const int unitLeft = field == 0 ? 3000 : kUnitLeft[column];
  return {kSelectorLeft[column], kValueLeft[column], unitLeft, 360 + 240 * row};
}

// A field selector reacts to a click anywhere on its row area, not only on its circle and caption,
// which is what a person aiming at a short caption such as "RSSI" expects.
class FieldSelector : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};

}  // namespace

FieldPanel::FieldPanel(QWidget* parent) : QGroupBox("Telemetry", parent) {
  setObjectName("Frame2");
  setFont(DialogFont(8.25, true));
  const QFont smallFont = DialogFont(8.25);

  for (int field = 0; field < kFieldCount; ++field) {
    const FieldRowPlace place = FieldRowPlaceOf(field);
    const QString index = QString::number(field);

    auto* selector = new FieldSelector(this);
    selector->setObjectName("Option1_" + index);
    selector->setGeometry(TwipRect(place.selectorLeft, place.top, 1815, 255));
    selector->setFont(smallFont);
    connect(selector, &QRadioButton::toggled, this, [this, field](bool on) {
      if (on) emit fieldChosen(field);
    });
    selectors_[field] = selector;

    auto* valueBox = new QLineEdit(this);
    valueBox->setObjectName("Text1_" + index);
    valueBox->setGeometry(TwipRect(place.valueLeft, place.top, field == 0 ? 855 : 615, 285));
    valueBox->setFont(smallFont);
    valueBox->setReadOnly(true);
    valueBox->setAlignment(Qt::AlignLeft);
    valueBox->setTextMargins(0, 0, 0, 0);
    SetBaseColour(valueBox, kPlainBoxColour);
    valueBoxes_[field] = valueBox;

    auto* unitLabel = new QLabel(this);
    unitLabel->setObjectName("Label2_" + index);
    unitLabel->setGeometry(TwipRect(place.unitLeft, place.top, field == 0 ? 135 : 375, 255));
    unitLabel->setFont(smallFont);
    unitLabels_[field] = unitLabel;
  }
}

void FieldPanel::InitFieldCaptions() {
  for (int field = 0; field < kFieldCount; ++field) {
    selectors_[field]->setText(QString::fromUtf8(FieldCatalogue[field].caption));
    unitLabels_[field]->setText(QString::fromUtf8(FieldCatalogue[field].unit));
  }
}

namespace {

// Whether the whole of `text` shows in `box` at once.
bool FitsIn(const QLineEdit* box, const QString& text) {
  QStyleOptionFrame frame;
  frame.initFrom(box);
  frame.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, box) : 0;
  const QRect contents =
      box->style()->subElementRect(QStyle::SE_LineEditContents, &frame, box).marginsRemoved(box->textMargins());
  // QLineEdit keeps 2 pixels free on either side of its text, and room for the cursor and for a last
  // letter reaching past its advance.
  constexpr int kLineEditInnerMargin = 2;
  const QFontMetrics metrics = box->fontMetrics();
  const int needed = metrics.horizontalAdvance(text) + 1 + std::max(0, -metrics.minRightBearing());
  return needed <= contents.width() - 2 * kLineEditInnerMargin;
}

// Scientific notation as short as it can be written: "9.00E+97" becomes "9.00E97", "-9E+07" "-9E7".
QString ShortScientific(const QLocale& locale, double value, int digits) {
  static const QRegularExpression exponentPadding("E\\+?(-?)0*(\\d)");
  return locale.toString(value, 'E', digits).replace(exponentPadding, "E\\1\\2");
}

}  // namespace

void FieldPanel::SetValueText(int field, const QString& text, double value) {
  if (!IsFieldIndex(field)) return;
  QLineEdit* box = valueBoxes_[field];
  QString shown = text;
  if (!FitsIn(box, text)) {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    for (int digits = 2; digits >= 0; --digits) {
      shown = ShortScientific(locale, value, digits);
      if (FitsIn(box, shown)) break;
    }
  }
  box->setText(shown);
  box->setCursorPosition(0);  // the start of a text, never its tail
}

void FieldPanel::ShowSelected(int field) {
  if (!IsFieldIndex(field)) return;
  for (int other = 0; other < kFieldCount; ++other) {
    SetBaseColour(valueBoxes_[other], other == field ? kSelectedBoxColour : kPlainBoxColour);
  }
  const QSignalBlocker quiet(selectors_[field]);
  selectors_[field]->setChecked(true);  // the group's exclusivity switches the others off
}

QString FieldPanel::ChartCaption(int field) const {
  if (!IsFieldIndex(field)) return {};
  QString caption = selectors_[field]->text();
  while (caption.endsWith(' ')) caption.chop(1);
  if (!unitLabels_[field]->text().isEmpty()) caption += " [" + unitLabels_[field]->text() + "]";
  return caption;
}

QList<QWidget*> FieldPanel::TabOrder() const {
  QList<QWidget*> order;
  for (int field = 0; field < kFieldCount; ++field) order << selectors_[field] << valueBoxes_[field];
  return order;
}

}  // namespace korvatelis
