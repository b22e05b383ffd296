#pragma once

#include <QPlainTextEdit>
#include <QList>
#include <QStringList>
#include <QTextBlock>
#include <string>

#include "decoder/line_decoder.h"

namespace korvatelis {

// The telemetry input box. Besides being a plain text box it marks, in a narrow left margin, the
// lines that decoded as frames or RSSI readings, and hands dropped files to its owner instead of
// inserting their names as text.
class TelemetryInputBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  static inline const QColor kFrameMarkColour{0, 128, 192};
  static inline const QColor kRssiMarkColour{0, 150, 70};
  static constexpr int kMarginWidth = 5;

  explicit TelemetryInputBox(QWidget* parent = nullptr);

  // The box's lines as a person sees them joined with CR LF, in UTF-8, as the decoder reads them;
  // valid until the next call. A line ends where a block ends and also at a line break inside a
  // block (U+2028, shown as a new line). It also starts a new round of line marks at the first line.
  const std::string& TextForDecoder();
  // Marks the next line of the round with what the decoder found in it (called from the decoder's
  // observer, once per line in order); calls past the last line change nothing.
  void MarkNextLine(LineKind kind);
  // Ends the round: repaints the margin and fits the wrap to the longest line marked.
  void FinishLineMarks();

  // What the lines of block `blockNumber` (from 0) held at the last decode, one kind per line (a
  // block holds more than one only where it has line breaks inside); Other for lines never marked.
  QList<LineKind> LineKindsOf(int blockNumber) const;
  // The kind of the first line of block `blockNumber`.
  LineKind LineKindOf(int blockNumber) const;

  // Each line's text, in order, as a person sees it (a block split at its line breaks).
  QStringList Lines() const;

  // Lines wrap at the box's width, as a person expects, unless the text holds a line longer than
  // kLongestWrappedLine characters: such a line (a log pasted without its line ends) is laid out in
  // time that grows with the square of its length when wrapped, and would freeze the window, so
  // then lines do not wrap and the box scrolls sideways instead.
  static constexpr int kLongestWrappedLine = 10000;
  void FitWrapToLongestLine(int longestLine);

  // Replaces the whole text, as loading a file does; the wrap is fitted before the text arrives.
  void ReplaceText(const QString& text);

 signals:
  void fileDropped(const QString& path);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  friend class LineMarkMargin;
  void PaintLineMarks(QPaintEvent* event);

  void StartMarkingBlock();

  QWidget* margin_;
  std::string decodeText_;  // the last text handed to the decoder, kept so its buffer is reused
  // The round of marks: the block the next line belongs to, the kinds of its lines so far, and how
  // many of its lines are still to come.
  bool blocksMayHoldSeveralLines_ = false;
  QTextBlock nextMarkedBlock_;
  QList<LineKind> kindsOfBlock_;
  int linesLeftInBlock_ = 0;
  int longestMarkedLine_ = 0;
};

// The first local file named by a drag, or an empty text when it names none.
QString DroppedLocalFile(const QMimeData* data);

}  // namespace korvatelis
