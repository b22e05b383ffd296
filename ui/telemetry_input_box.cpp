#include "ui/telemetry_input_box.h"

#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>
#include <algorithm>
#include <string_view>

#include "decoder/crlf_text.h"
#include "decoder/line_ends.h"

namespace korvatelis {

namespace {

// U+2028, the line break inside a block, in UTF-8.
constexpr std::string_view kLineSeparatorUtf8 = "\xE2\x80\xA8";

}  // namespace

// The kinds of the lines of a block that holds line breaks (U+2028), first to last.
struct LineKindsOfBlock : QTextBlockUserData {
  explicit LineKindsOfBlock(QList<LineKind> lineKinds) : kinds(std::move(lineKinds)) {}
  QList<LineKind> kinds;
};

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

// The document's raw text holds its blocks joined with U+2029, and a line break inside a block as
// U+2028; both are line ends a person sees, and WithCrLfLineEnds makes each one CR LF in one pass
// over the whole text, without building a text per line on every keystroke.
const std::string& TelemetryInputBox::TextForDecoder() {
  static constexpr std::size_t kSpareBytesKept = 1 << 20;
  const QByteArray utf8 = document()->toRawText().toUtf8();
  const std::string_view raw(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  // The buffer is reused so typing does not allocate it anew, but let go of once a much longer
  // text (a huge paste since removed) has left it far too big.
  if (decodeText_.capacity() > 2 * raw.size() + kSpareBytesKept) std::string().swap(decodeText_);
  WithCrLfLineEnds(raw, decodeText_);

  blocksMayHoldSeveralLines_ = raw.find(kLineSeparatorUtf8) != std::string_view::npos;
  nextMarkedBlock_ = document()->begin();
  StartMarkingBlock();
  longestMarkedLine_ = 0;
  // The decoder reports no line for an empty text; the box's one empty line is still no frame.
  if (decodeText_.empty()) MarkNextLine(LineKind::Other);
  return decodeText_;
}

void TelemetryInputBox::StartMarkingBlock() {
  kindsOfBlock_.clear();
  linesLeftInBlock_ = 1;
  if (blocksMayHoldSeveralLines_ && nextMarkedBlock_.isValid()) {
    linesLeftInBlock_ += static_cast<int>(nextMarkedBlock_.text().count(QChar::LineSeparator));
  }
}

void TelemetryInputBox::MarkNextLine(LineKind kind) {
  if (!nextMarkedBlock_.isValid()) return;
  kindsOfBlock_.push_back(kind);
  if (--linesLeftInBlock_ > 0) return;
  // The block's first line gives its state; a block of several lines keeps every line's kind too.
  nextMarkedBlock_.setUserState(static_cast<int>(kindsOfBlock_.front()));
  if (kindsOfBlock_.size() > 1) {
    nextMarkedBlock_.setUserData(new LineKindsOfBlock(kindsOfBlock_));
  } else if (nextMarkedBlock_.userData() != nullptr) {
    nextMarkedBlock_.setUserData(nullptr);
  }
  longestMarkedLine_ = std::max(longestMarkedLine_, nextMarkedBlock_.length());
  nextMarkedBlock_ = nextMarkedBlock_.next();
  StartMarkingBlock();
}

void TelemetryInputBox::FinishLineMarks() {
  margin_->update();
  FitWrapToLongestLine(longestMarkedLine_);
}

QStringList TelemetryInputBox::Lines() const {
  QStringList lines;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    lines << block.text().split(QChar::LineSeparator);
  }
  return lines;
}

QList<LineKind> TelemetryInputBox::LineKindsOf(int blockNumber) const {
  const QTextBlock block = document()->findBlockByNumber(blockNumber);
  if (const auto* kinds = dynamic_cast<const LineKindsOfBlock*>(block.userData())) return kinds->kinds;
  const int state = block.userState();
  if (state == static_cast<int>(LineKind::Frame)) return {LineKind::Frame};
  if (state == static_cast<int>(LineKind::Rssi)) return {LineKind::Rssi};
  return {LineKind::Other};
}

LineKind TelemetryInputBox::LineKindOf(int blockNumber) const { return LineKindsOf(blockNumber).front(); }

namespace {

// The length of the longest line of `text`, whatever ends its lines.
int LongestLineIn(const QString& text) {
  int longest = 0;
  int current = 0;
  for (const QChar c : text) {
    if (EndsLine(c.unicode())) {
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
  const auto paintMark = [&](LineKind kind, qreal top, qreal height) {
    if (kind == LineKind::Other) return;
    const QColor colour = kind == LineKind::Frame ? kFrameMarkColour : kRssiMarkColour;
    painter.fillRect(QRectF(1, top + 1, kMarginWidth - 2, height - 2), colour);
  };
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    const QRectF bounds = blockBoundingGeometry(block).translated(contentOffset());
    if (bounds.top() > event->rect().bottom()) break;
    const auto* kinds = dynamic_cast<const LineKindsOfBlock*>(block.userData());
    if (kinds == nullptr) {
      paintMark(LineKindOf(block.blockNumber()), bounds.top(), bounds.height());
      continue;
    }
    // A block with line breaks inside: each line gets the mark of its own kind, beside its rows.
    const QString text = block.text();
    const QTextLayout* layout = block.layout();
    qsizetype start = 0;
    for (const LineKind kind : kinds->kinds) {
      qsizetype end = text.indexOf(QChar::LineSeparator, start);
      if (end < 0) end = text.size();
      const QTextLine first = layout->lineForTextPosition(static_cast<int>(start));
      const QTextLine last = layout->lineForTextPosition(static_cast<int>(end));
      if (first.isValid() && last.isValid()) {
        paintMark(kind, bounds.top() + first.y(), last.y() + last.height() - first.y());
      }
      start = end + 1;
    }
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
