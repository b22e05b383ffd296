// Decoding the input box, showing a record in the value boxes, choosing a field and its chart.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextDocument>

#include "decode_verdict.h"
#include "field_format.h"
#include "history_chart.h"
#include "main_window.h"
#include "telemetry_input_box.h"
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
  const std::string text = InputBoxTextWithCrLf().toStdString();
  // Walk the box's lines beside the decoder's, to mark each with what it held.
  QTextBlock block = inputBox_->document()->begin();
  if (text.empty()) TelemetryInputBox::SetLineKind(block, LineKind::Other);
  int otherLines = 0;
  DecodeTelemetryText(module_.Records, text, [&](std::size_t, const NormalisedLine& line, LineKind kind) {
    TelemetryInputBox::SetLineKind(block, kind);
    if (kind == LineKind::Other && line.Length() > 0) ++otherLines;
    block = block.next();
  });
  inputBox_->RefreshLineMarks();
  statusLine_->setText(DecodeVerdict(module_.Records.FrameCount, module_.Records.RssiCount, otherLines));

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
