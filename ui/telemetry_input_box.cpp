#include "ui/telemetry_input_box.h"

#include <malloc.h>

#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QUrl>
#include <algorithm>
#include <ranges>
#include <string_view>
#include <utility>

#include "decoder/crlf_text.h"
#include "decoder/line_ends.h"

namespace korvatelis {

namespace {

// U+2028, the line break inside a block, in UTF-8.
constexpr std::string_view kLineSeparatorUtf8 = "\xE2\x80\xA8";

// The block format property of an appended line with uncertain characters: a block's format moves
// with the block through edits, and the block's user state and data already hold its line kinds.
constexpr int kUncertainLineProperty = QTextFormat::UserProperty;

// The margin holds a line's kind mark, and beside it, its uncertainty mark.
constexpr int kMarkWidth = 3;
constexpr int kKindMarkLeft = 1;
constexpr int kUncertainMarkLeft = kKindMarkLeft + kMarkWidth + 1;

bool IsUncertain(const QTextBlock& block) { return block.blockFormat().boolProperty(kUncertainLineProperty); }

void SetUncertain(QTextCursor& cursor, bool uncertain) {
  QTextBlockFormat format = cursor.blockFormat();
  if (uncertain) {
    format.setProperty(kUncertainLineProperty, true);
  } else {
    format.clearProperty(kUncertainLineProperty);
  }
  cursor.setBlockFormat(format);
}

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
  connect(document(), &QTextDocument::contentsChange, this,
          [this](int position, int removed, int added) {
            ++changes_;
            ForgetHistoryAfterHugeEdit(removed, added);
            if (removed > 0) UndoLineJoinedTooLong(position, added);
          });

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
  nextMarkedBlock_ = nextMarkedBlock_.next();
  StartMarkingBlock();
}

void TelemetryInputBox::FinishLineMarks() { margin_->update(); }

QStringList TelemetryInputBox::Lines() const {
  QStringList lines;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    lines << block.text().split(QChar::LineSeparator);
  }
  return lines;
}

void TelemetryInputBox::AppendLines(const QStringList& lines, const QList<QList<int>>& uncertain) {
  if (lines.isEmpty()) return;
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  const bool startNewLine = !cursor.block().text().isEmpty();
  cursor.beginEditBlock();
  for (qsizetype line = 0; line < lines.size(); ++line) {
    if (line > 0 || startNewLine) cursor.insertBlock();
    // Set on every line, as a new block takes the format of the one before it.
    SetUncertain(cursor, !uncertain.value(line).isEmpty());
    cursor.insertText(lines[line]);
  }
  cursor.endEditBlock();
}

void TelemetryInputBox::KeepUncertaintyOnOneBlock(int first, int last) {
  bool keeperFound = false;
  QTextCursor cursor(document());
  bool editing = false;
  for (QTextBlock block = document()->findBlockByNumber(first); block.isValid() && block.blockNumber() <= last;
       block = block.next()) {
    const bool keeps = !keeperFound && !block.text().isEmpty();
    keeperFound = keeperFound || keeps;
    if (keeps || !IsUncertain(block)) continue;
    // Part of the person's edit, so one undo takes back both.
    if (!editing) {
      cursor.joinPreviousEditBlock();
      editing = true;
    }
    cursor.setPosition(block.position());
    SetUncertain(cursor, false);
  }
  if (editing) cursor.endEditBlock();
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

qsizetype TelemetryInputBox::LongestLineIn(const QString& text) {
  qsizetype longest = 0;
  qsizetype current = 0;
  for (const QChar c : text) {
    if (EndsLine(c.unicode())) {
      current = 0;
    } else {
      longest = std::max(longest, ++current);
    }
  }
  return longest;
}

QString TelemetryInputBox::LineTooLong(qsizetype length) {
  return QStringLiteral("a line of %1 characters, longer than the %2 a line of the box holds").arg(length).arg(kLongestLine);
}

void TelemetryInputBox::UndoLineJoinedTooLong(int position, int added) {
  qsizetype longest = 0;
  for (QTextBlock block = document()->findBlock(position); block.isValid() && block.position() <= position + added;
       block = block.next()) {
    longest = std::max(longest, LongestLineIn(block.text()));
  }
  if (longest <= kLongestLine || !document()->isUndoAvailable()) return;
  // Not from inside the document's own change: the edit is taken back once it is complete, and
  // cannot be redone.
  QMetaObject::invokeMethod(
      this,
      [this, longest] {
        document()->undo();
        document()->clearUndoRedoStacks(QTextDocument::RedoStack);
        emit editRefused(QStringLiteral("Not changed: it would make ") + LineTooLong(longest));
      },
      Qt::QueuedConnection);
}

void TelemetryInputBox::ForgetHistoryAfterHugeEdit(int removed, int added) {
  if (static_cast<qint64>(removed) + added <= kLargestUndoableEdit) return;
  if (!document()->isUndoRedoEnabled()) return;  // loading a whole text, which keeps no history
  // Done once the edit is complete, not while the document is still reporting it.
  // Only a huge removal leaves enough behind in the document's buffer to be worth a fresh one.
  const bool hugeRemoval = removed > kLargestUndoableEdit;
  QMetaObject::invokeMethod(this, [this, hugeRemoval] { ForgetHistory(hugeRemoval); }, Qt::QueuedConnection);
}

void TelemetryInputBox::ForgetHistory(bool textWasRemoved) {
  document()->setUndoRedoEnabled(false);
  if (textWasRemoved) {
    // The document keeps every removed text in one buffer that only a fresh document lets go of.
    // Loading the same text again costs a decode and a layout, as the huge edit itself did.
    const int cursorPosition = textCursor().position();
    const int scrolledTo = verticalScrollBar()->value();
    setPlainText(document()->toRawText());
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(cursorPosition, document()->characterCount() - 1));
    setTextCursor(cursor);
    verticalScrollBar()->setValue(scrolledTo);
  }
  document()->setUndoRedoEnabled(true);
  // The C library keeps freed heap for reuse; hand what the huge text took back to the system.
  malloc_trim(0);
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
    painter.fillRect(QRectF(kKindMarkLeft, top + 1, kMarkWidth, height - 2), colour);
  };
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    const QRectF bounds = blockBoundingGeometry(block).translated(contentOffset());
    if (bounds.top() > event->rect().bottom()) break;
    // Beside the line's own mark; a line that decodes as nothing has no values to check.
    const auto counted = [](LineKind kind) { return kind != LineKind::Other; };
    if (IsUncertain(block) && std::ranges::any_of(LineKindsOf(block.blockNumber()), counted)) {
      painter.fillRect(QRectF(kUncertainMarkLeft, bounds.top() + 1, kMarkWidth, bounds.height() - 2),
                       kUncertainMarkColour);
    }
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
  if (source != nullptr && source->hasText()) {
    // What stays of the cursor's line before and after the selection joins the pasted text's first
    // and last lines.
    const QTextCursor cursor = textCursor();
    const QTextBlock first = document()->findBlock(cursor.selectionStart());
    const QTextBlock last = document()->findBlock(cursor.selectionEnd());
    const qsizetype before = cursor.selectionStart() - first.position();
    const qsizetype after = last.position() + last.length() - 1 - cursor.selectionEnd();
    const QString pasted = source->text();
    const auto lineEnd = [](QChar c) { return EndsLine(c.unicode()); };
    const auto firstEnd = std::find_if(pasted.begin(), pasted.end(), lineEnd);
    qsizetype length = 0;
    if (firstEnd == pasted.end()) {
      length = before + pasted.size() + after;
    } else {
      const auto lastEnd = std::find_if(pasted.rbegin(), pasted.rend(), lineEnd);
      length = std::max({before + (firstEnd - pasted.begin()), LongestLineIn(pasted), (lastEnd - pasted.rbegin()) + after});
    }
    if (length > kLongestLine) {
      // Said from the event loop: a drop reports a change of the text even when nothing was
      // inserted, and the decode that follows would overwrite the reason at once.
      QMetaObject::invokeMethod(
          this, [this, length] { emit editRefused(QStringLiteral("Not pasted: it would make ") + LineTooLong(length)); },
          Qt::QueuedConnection);
      return;
    }
  }
  const int editStart = document()->findBlock(textCursor().selectionStart()).blockNumber();
  QPlainTextEdit::insertFromMimeData(source);
  KeepUncertaintyAfterEdit(editStart);
}

qsizetype TelemetryInputBox::LineLengthAfter(const QKeyEvent* event) const {
  const QTextCursor cursor = textCursor();
  int start = cursor.selectionStart();
  int end = cursor.selectionEnd();
  const QString typed = event->text();
  const bool inserts = !typed.isEmpty() && (typed.front().isPrint() || typed.front() == u'\t') &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  const bool removesBefore = event->key() == Qt::Key_Backspace;
  const bool removes = removesBefore || event->key() == Qt::Key_Delete || event->matches(QKeySequence::Cut);
  if (!inserts && !removes) return 0;
  // With nothing selected, a removal takes one character (a word's removal takes more, which only
  // makes the line shorter); at the edge of a line, that character is the line end.
  if (removes && start == end) {
    if (removesBefore) {
      start = std::max(0, start - 1);
    } else {
      end = std::min(end + 1, document()->characterCount() - 1);
    }
  }
  const QTextBlock first = document()->findBlock(start);
  const QTextBlock last = document()->findBlock(end);
  return (start - first.position()) + (inserts ? typed.size() : 0) + (last.position() + last.length() - 1 - end);
}

void TelemetryInputBox::keyPressEvent(QKeyEvent* event) {
  if (const qsizetype length = LineLengthAfter(event); length > kLongestLine) {
    emit editRefused(QStringLiteral("Not changed: it would make ") + LineTooLong(length));
    event->accept();
    return;
  }
  // Undo and redo bring back blocks as they were, marks and all.
  const bool undoOrRedo = event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo);
  const int editStart = document()->findBlock(textCursor().selectionStart()).blockNumber();
  const quint64 changesBefore = changes_;
  QPlainTextEdit::keyPressEvent(event);
  if (!undoOrRedo && changes_ != changesBefore) KeepUncertaintyAfterEdit(editStart);
}

void TelemetryInputBox::KeepUncertaintyAfterEdit(int blockBefore) {
  // The edit ends where the cursor is; it started at the cursor's block before it, or at the
  // cursor's block when it removed text before it.
  const int blockAfter = textCursor().blockNumber();
  KeepUncertaintyOnOneBlock(std::min(blockBefore, blockAfter), blockAfter);
}

}  // namespace korvatelis
