#pragma once

#include <QPlainTextEdit>

#include "line_decoder.h"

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

  // Remembers what line `block` held at the last decode; the margin shows it.
  static void SetLineKind(QTextBlock block, LineKind kind);
  // What line `blockNumber` (from 0) held at the last decode; Other for lines never marked.
  LineKind LineKindOf(int blockNumber) const;

  // Repaints the margin after the marks changed.
  void RefreshLineMarks();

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

  QWidget* margin_;
};

// The first local file named by a drag, or an empty text when it names none.
QString DroppedLocalFile(const QMimeData* data);

}  // namespace korvatelis
