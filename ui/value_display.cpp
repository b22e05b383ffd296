// Decoding the input box, showing a record in the value boxes, choosing a field and its chart.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <string>
#include <string_view>

#include "decode_verdict.h"
#include "field_format.h"
#include "history_chart.h"
#include "window_style.h"
#include "main_window.h"
#include "telemetry_input_box.h"
#include "telemetry_text.h"

namespace korvatelis {

// The decoder wants the box's lines joined with CR LF, in UTF-8. The document's raw text holds the
// lines joined with U+2029, which can stand nowhere else (a pasted U+2029 starts a new line), and
// UTF-8 writes that character as E2 80 A9, a byte sequence found in no other character's code. So
// one conversion of the whole text, with each E2 80 A9 swapped for CR LF, gives the same bytes as
// joining the lines' texts and converting that, without building a text per line on every keystroke.
const std::string& MainWindow::InputBoxTextWithCrLf() {
  static constexpr std::string_view kBlockSeparator = "\xE2\x80\xA9";
  static constexpr std::size_t kSpareBytesKept = 1 << 20;
  const QByteArray utf8 = inputBox_->document()->toRawText().toUtf8();
  std::string_view rest(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  // The buffer is reused so typing does not allocate it anew, but let go of once a much longer
  // text (a huge paste since removed) has left it far too big.
  decodeText_.clear();
  if (decodeText_.capacity() > 2 * rest.size() + kSpareBytesKept) decodeText_.shrink_to_fit();
  for (std::size_t separator; (separator = rest.find(kBlockSeparator)) != std::string_view::npos;
       rest.remove_prefix(separator + kBlockSeparator.size())) {
    decodeText_.append(rest.substr(0, separator));
    decodeText_.append("\r\n");
  }
  decodeText_.append(rest);
  return decodeText_;
}

void MainWindow::DecodeAndShow() {
  const std::string& text = InputBoxTextWithCrLf();
  // Walk the box's lines beside the decoder's, to mark each with what it held.
  QTextBlock block = inputBox_->document()->begin();
  if (text.empty()) TelemetryInputBox::SetLineKind(block, LineKind::Other);
  int otherLines = 0;
  int longestLine = 0;
  DecodeTelemetryText(module_.Records, text, [&](std::size_t, const NormalisedLine& line, LineKind kind) {
    TelemetryInputBox::SetLineKind(block, kind);
    if (kind == LineKind::Other && line.Length() > 0) ++otherLines;
    longestLine = std::max(longestLine, block.length());
    block = block.next();
  });
  inputBox_->RefreshLineMarks();
  inputBox_->FitWrapToLongestLine(longestLine);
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
