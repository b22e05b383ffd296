#include "telemetry_input_box.h"

#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QUrl>
#include <algorithm>

namespace korvatelis {

class LineMarkMargin : public QWidget {
 public:
  explicit LineMarkMargin(TelemetryInputBox* box) : QWidget(box), box_(box) {}

 protected:
  void paintEvent(QPaintEvent* event) override { box_->PaintLineMarks(event); }

 private:
  TelemetryInputBox* box_;
};

QString DroppedLocalFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return {};
}

TelemetryInputBox::TelemetryInputBox(QWidget* parent) : QPlainTextEdit(parent), margin_(new LineMarkMargin(this)) {
  setViewportMargins(kMarginWidth, 0, 0, 0);

  connect(this, &QPlainTextEdit::updateRequest, margin_, [this](const QRect& rect, int dy) {
    if (dy != 0) {
      margin_->scroll(0, dy);
    } else {
      margin_->update(0, rect.y(), margin_->width(), rect.height());
    }
  });
}

void TelemetryInputBox::SetLineKind(QTextBlock block, LineKind kind) { block.setUserState(static_cast<int>(kind)); }

LineKind TelemetryInputBox::LineKindOf(int blockNumber) const {
  const int state = document()->findBlockByNumber(blockNumber).userState();
  if (state == static_cast<int>(LineKind::Frame)) return LineKind::Frame;
  if (state == static_cast<int>(LineKind::Rssi)) return LineKind::Rssi;
  return LineKind::Other;
}

void TelemetryInputBox::RefreshLineMarks() { margin_->update(); }

namespace {

// The length of the longest line of `text`, whatever ends its lines.
int LongestLineIn(const QString& text) {
  int longest = 0;
  int current = 0;
  for (const QChar c : text) {
    if (c == '\n' || c == '\r' || c == QChar::ParagraphSeparator) {
      current = 0;
    } else {
      longest = std::max(longest, ++current);
    }
  }
  return longest;
}

}  // namespace

void TelemetryInputBox::ReplaceText(const QString& text) {
  FitWrapToLongestLine(LongestLineIn(text));
  setPlainText(text);
}

void TelemetryInputBox::FitWrapToLongestLine(int longestLine) {
  const LineWrapMode wanted = longestLine > kLongestWrappedLine ? NoWrap : WidgetWidth;
  if (lineWrapMode() != wanted) setLineWrapMode(wanted);
}

void TelemetryInputBox::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect area = contentsRect();
  margin_->setGeometry(area.left(), area.top(), kMarginWidth, area.height());
}

void TelemetryInputBox::PaintLineMarks(QPaintEvent* event) {
  QPainter painter(margin_);
  painter.fillRect(event->rect(), palette().color(QPalette::Base));
  // Only the lines in view are painted, so a long text costs nothing here.
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    const QRectF bounds = blockBoundingGeometry(block).translated(contentOffset());
    if (bounds.top() > event->rect().bottom()) break;
    const int state = block.userState();
    if (state != static_cast<int>(LineKind::Frame) && state != static_cast<int>(LineKind::Rssi)) continue;
    const QColor colour = state == static_cast<int>(LineKind::Frame) ? kFrameMarkColour : kRssiMarkColour;
    painter.fillRect(QRectF(1, bounds.top() + 1, kMarginWidth - 2, bounds.height() - 2), colour);
  }
}

bool TelemetryInputBox::canInsertFromMimeData(const QMimeData* source) const {
  return !DroppedLocalFile(source).isEmpty() || QPlainTextEdit::canInsertFromMimeData(source);
}

void TelemetryInputBox::insertFromMimeData(const QMimeData* source) {
  const QString file = DroppedLocalFile(source);
  if (!file.isEmpty()) {
    emit fileDropped(file);
    return;
  }
  // Lay out a very long pasted line unwrapped from the start; the next decode fits the wrap again.
  if (source != nullptr && source->hasText()) {
    const int longest = LongestLineIn(source->text()) + textCursor().block().length();
    if (longest > kLongestWrappedLine) FitWrapToLongestLine(longest);
  }
  QPlainTextEdit::insertFromMimeData(source);
}

}  // namespace korvatelis
