#include "ui/telemetry_input_box.h"

#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QUrl>
#include <algorithm>
#include <string_view>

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

// The decoder wants the box's lines joined with CR LF, in UTF-8. The document's raw text holds the
// lines joined with U+2029, which can stand nowhere else (a pasted U+2029 starts a new line), and
// UTF-8 writes that character as E2 80 A9, a byte sequence found in no other character's code. So
// one conversion of the whole text, with each E2 80 A9 swapped for CR LF, gives the same bytes as
// joining the lines' texts and converting that, without building a text per line on every keystroke.
const std::string& TelemetryInputBox::TextForDecoder() {
  static constexpr std::string_view kBlockSeparator = "\xE2\x80\xA9";
  static constexpr std::size_t kSpareBytesKept = 1 << 20;
  const QByteArray utf8 = document()->toRawText().toUtf8();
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

  nextMarkedLine_ = document()->begin();
  longestMarkedLine_ = 0;
  // The decoder reports no line for an empty text; the box's one empty line is still no frame.
  if (decodeText_.empty()) nextMarkedLine_.setUserState(static_cast<int>(LineKind::Other));
  return decodeText_;
}

void TelemetryInputBox::MarkNextLine(LineKind kind) {
  if (!nextMarkedLine_.isValid()) return;
  nextMarkedLine_.setUserState(static_cast<int>(kind));
  longestMarkedLine_ = std::max(longestMarkedLine_, nextMarkedLine_.length());
  nextMarkedLine_ = nextMarkedLine_.next();
}

void TelemetryInputBox::FinishLineMarks() {
  margin_->update();
  FitWrapToLongestLine(longestMarkedLine_);
}

QStringList TelemetryInputBox::Lines() const {
  QStringList lines;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) lines << block.text();
  return lines;
}

LineKind TelemetryInputBox::LineKindOf(int blockNumber) const {
  const int state = document()->findBlockByNumber(blockNumber).userState();
  if (state == static_cast<int>(LineKind::Frame)) return LineKind::Frame;
  if (state == static_cast<int>(LineKind::Rssi)) return LineKind::Rssi;
  return LineKind::Other;
}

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
