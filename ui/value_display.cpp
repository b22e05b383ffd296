// Decoding the input box, showing a record in the value boxes, choosing a field and its chart.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextDocument>

#include "field_format.h"
#include "history_chart.h"
#include "main_window.h"
#include "telemetry_text.h"

namespace korvatelis {

namespace {

void SetBaseColour(QLineEdit* box, const QColor& colour) {
  QPalette palette = box->palette();
  if (palette.color(QPalette::Base) == colour) return;
  palette.setColor(QPalette::Base, colour);
  box->setPalette(palette);
}

}  // namespace

// Each line of the box is one block; the decoder expects its lines joined with CR LF.
QString MainWindow::InputBoxTextWithCrLf() const {
  const QTextDocument* document = inputBox_->document();
  QString text;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    if (block != document->begin()) text += QStringLiteral("\r\n");
    text += block.text();
  }
  return text;
}

void MainWindow::DecodeAndShow() {
  DecodeTelemetryText(module_.Records, InputBoxTextWithCrLf().toStdString());
  ShowRecord(1);
  selectors_[kSelectedAfterDecode]->setChecked(true);
  // Switching on an already selected field raises no toggle, so draw its chart once more.
  ShowFieldChart(kSelectedAfterDecode);
}

void MainWindow::ShowRecord(int record) {
  const std::string separator = QLocale().decimalPoint().toStdString();
  for (int field = 0; field < kFieldCount; ++field) {
    const RecordTable& table =
        FieldCatalogue[field].source == FieldSource::RssiTable ? module_.Records.RssiTable : module_.Records.FrameTable;
    valueBoxes_[field]->setText(QString::fromStdString(FormatFieldValue(field, table.Value(record, field), separator)));
  }
}

void MainWindow::SelectField(int field) {
  if (!IsFieldIndex(field)) return;
  for (int other = 0; other < kFieldCount; ++other) {
    SetBaseColour(valueBoxes_[other], other == field ? kSelectedBoxColour : kPlainBoxColour);
  }
  selectors_[field]->setChecked(true);  // the group's exclusivity switches the others off
  ShowFieldChart(field);
}

void MainWindow::ShowFieldChart(int field) {
  if (!IsFieldIndex(field)) return;
  QString caption = selectors_[field]->text();
  while (caption.endsWith(' ')) caption.chop(1);
  if (!unitLabels_[field]->text().isEmpty()) caption += " [" + unitLabels_[field]->text() + "]";
  chartFrame_->setTitle(caption);

  const bool fromRssi = FieldCatalogue[field].source == FieldSource::RssiTable;
  const RecordTable& table = fromRssi ? module_.Records.RssiTable : module_.Records.FrameTable;
  const int count = fromRssi ? module_.Records.RssiCount : module_.Records.FrameCount;
  // Only records 1..100 exist, however many lines the decode counted.
  chart_->SetRowCount(WalkableRecords(count));
  for (int row = 1; row <= chart_->RowCount(); ++row) {
    chart_->SetRowValue(row, table.Value(row, field));
    chart_->SetRowLabel(row, QString::number(row));
  }
  chart_->Redraw();
}

}  // namespace korvatelis
