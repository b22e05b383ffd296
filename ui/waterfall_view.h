#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QWidget>
#include <optional>

namespace korvatelis {

// A scrolling waterfall: each row of spectrum values (dB, equal steps from the low to the high edge
// of the band) enters at the top and moves down. Colours follow the noise floor, so a weak tone
// stands out whatever the input level. A vertical line marks the tone being followed; a click picks
// the frequency under the pointer.
class WaterfallView : public QWidget {
  Q_OBJECT

 public:
  static inline const QColor kAutomaticToneColour{255, 60, 60};
  static inline const QColor kManualToneColour{255, 170, 0};
  static constexpr int kScaleHeight = 16;  // the frequency scale under the waterfall

  WaterfallView(double lowHz, double highHz, QWidget* parent = nullptr);

  // Rows oldest first, as they were computed.
  void AddRows(const QList<QList<float>>& rows);
  // Marks the tone followed (nullopt: none), in the colour of a tone set by hand or found.
  void SetTone(std::optional<double> toneHz, bool setByHand);
  void Clear();

  // The frequency under horizontal position `x` and back, in this widget's pixels.
  double FrequencyAt(int x) const;
  int PositionOf(double hz) const;

  QSize sizeHint() const override;

 signals:
  void toneChosen(double hz);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QRgb Colour(float db) const;
  void FollowNoiseFloor(const QList<float>& row);

  double lowHz_;
  double highHz_;
  QImage image_;  // one column per spectrum value, one row per spectrum row, newest at the top
  std::optional<double> toneHz_;
  bool toneSetByHand_ = false;
  std::optional<float> noiseFloorDb_;
};

}  // namespace korvatelis
