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
