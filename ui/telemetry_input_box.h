#pragma once

#include <QPlainTextEdit>
#include <QList>
#include <QStringList>
#include <QTextBlock>
#include <string>

#include "decoder/line_decoder.h"

namespace korvatelis {

// The telemetry input box. Besides being a plain text box it marks, in a narrow left margin, the
// lines that decoded as frames or RSSI readings (and, beside them, the appended lines that hold
// characters decided on weak evidence), and hands dropped files to its owner instead of inserting
// their names as text.
class TelemetryInputBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  static inline const QColor kFrameMarkColour{0, 128, 192};
  static inline const QColor kRssiMarkColour{0, 150, 70};
  static inline const QColor kUncertainMarkColour{230, 120, 0};
  static constexpr int kMarginWidth = 9;

  explicit TelemetryInputBox(QWidget* parent = nullptr);

  // The box's lines as a person sees them joined with CR LF, in UTF-8, as the decoder reads them;
  // valid until the next call. A line ends where a block ends and also at a line break inside a
  // block (U+2028, shown as a new line). It also starts a new round of line marks at the first line.
  const std::string& TextForDecoder();
  // Marks the next line of the round with what the decoder found in it (called from the decoder's
  // observer, once per line in order); calls past the last line change nothing.
  void MarkNextLine(LineKind kind);
  // Ends the round: repaints the margin.
  void FinishLineMarks();

  // What the lines of block `blockNumber` (from 0) held at the last decode, one kind per line (a
  // block holds more than one only where it has line breaks inside); Other for lines never marked.
  QList<LineKind> LineKindsOf(int blockNumber) const;
  // The kind of the first line of block `blockNumber`.
  LineKind LineKindOf(int blockNumber) const;

  // Each line's text, in order, as a person sees it (a block split at its line breaks).
  QStringList Lines() const;

  // Appends `lines` at the end as one edit, so the box decodes once; when the last line of the box
  // holds text, they start on a line of their own. No lines: nothing changes. `uncertain` holds, per
  // line, the positions of its characters decided on weak evidence; a line with any keeps a mark
  // beside its own mark while it stays in the box.
  void AppendLines(const QStringList& lines, const QList<QList<int>>& uncertain = {});

  // The longest line the box takes, in characters. Wrapped at the box's width (as a person expects),
  // a line with nowhere to break is laid out in time that grows with the square of its length, and
  // any line is laid out again on every keystroke in it; up to this length that stays within a few
  // milliseconds. No beacon line comes near it: a frame written with blanks has 74 characters.
  static constexpr int kLongestLine = 10000;
  // The length of the longest line of `text`, whatever ends its lines (see line_ends.h).
  static qsizetype LongestLineIn(const QString& text);
  // Why a text with a line of `length` characters is not taken: "a line of <length> characters,
  // longer than the 10000 a line of the box holds".
  static QString LineTooLong(qsizetype length);

  // The box's undo history keeps every text removed or replaced, so huge edits would make memory
  // grow with every paste and clear. An edit that removes and inserts more than this many
  // characters in all cannot be undone, and ends the history before it, which lets its memory go
  // (for an edit that removed that much, by loading the box's text into it afresh).
  static constexpr int kLargestUndoableEdit = 1024 * 1024;

 signals:
  void fileDropped(const QString& path);
  // A paste, drop or keystroke was not taken, since it would have made a line longer than
  // kLongestLine; `reason` says so, for the status line.
  void editRefused(const QString& reason);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  friend class LineMarkMargin;
  void PaintLineMarks(QPaintEvent* event);

  void StartMarkingBlock();
  // Blocks split off by a person's edit inherit their block's format, uncertainty and all; after
  // the edit between blocks `first` and `last`, only the first of them that holds text keeps it.
  void KeepUncertaintyOnOneBlock(int first, int last);
  // The same after a person's edit that started in block `blockBefore`.
  void KeepUncertaintyAfterEdit(int blockBefore);
  // How long the line at the cursor would be after `event`'s edit, at most (0 for keys that neither
  // insert nor remove); pastes are measured in insertFromMimeData.
  qsizetype LineLengthAfter(const QKeyEvent* event) const;
  // Cut and Delete from the context menu, and a selection moved with the mouse, remove text without
  // passing the checks of keys and pastes: an edit that removed text between `position` and
  // `position + added` and so joined lines beyond kLongestLine is undone.
  void UndoLineJoinedTooLong(int position, int added);
  void ForgetHistoryAfterHugeEdit(int removed, int added);
  void ForgetHistory(bool textWasRemoved);

  QWidget* margin_;
  std::string decodeText_;  // the last text handed to the decoder, kept so its buffer is reused
  // The round of marks: the block the next line belongs to, the kinds of its lines so far, and how
  // many of its lines are still to come.
  bool blocksMayHoldSeveralLines_ = false;
  QTextBlock nextMarkedBlock_;
  QList<LineKind> kindsOfBlock_;
  int linesLeftInBlock_ = 0;
  quint64 changes_ = 0;  // changes of the text so far, to tell a key that edited from one that moved
};

// The first local file named by a drag, or an empty text when it names none.
QString DroppedLocalFile(const QMimeData* data);

}  // namespace korvatelis
