#include "ui/waterfall_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "ui/window_style.h"

namespace korvatelis {

namespace {

constexpr int kHistoryRows = 200;         // ten seconds at 20 rows a second
constexpr float kBelowFloorDb = 3.0F;     // black a little below the noise floor
constexpr float kAboveFloorDb = 35.0F;    // white this far above it
constexpr float kFloorFollowing = 0.05F;  // share of a new row's floor taken into the running floor
constexpr double kScaleStepHz = 500.0;

// Dark blue through blue, cyan and yellow to white: brightness rises all the way, so the picture
// also reads in grey.
constexpr std::array<QRgb, 5> kGradient{qRgb(0, 0, 32), qRgb(0, 40, 200), qRgb(0, 210, 230), qRgb(250, 230, 0),
                                        qRgb(255, 255, 255)};

QRgb Blend(QRgb a, QRgb b, float share) {
  auto mix = [share](int x, int y) { return static_cast<int>(std::lround(static_cast<float>(x) + static_cast<float>(y - x) * share)); };
  return qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)));
}

}  // namespace

WaterfallView::WaterfallView(double lowHz, double highHz, QWidget* parent)
    : QWidget(parent), lowHz_(lowHz), highHz_(std::max(highHz, lowHz + 1.0)) {
  setCursor(Qt::CrossCursor);
  setToolTip("Click a signal to listen to it");
  Clear();
}

QSize WaterfallView::sizeHint() const { return {580, kHistoryRows + kScaleHeight}; }

void WaterfallView::Clear() {
  image_ = QImage();
  noiseFloorDb_.reset();
  update();
}

void WaterfallView::AddRows(const QList<QList<float>>& rows) {
  for (const QList<float>& row : rows) {
    if (row.isEmpty()) continue;
    if (image_.isNull() || image_.width() != row.size()) {
      image_ = QImage(static_cast<int>(row.size()), kHistoryRows, QImage::Format_RGB32);
      image_.fill(kGradient.front());
    }
    FollowNoiseFloor(row);
    // Scroll down one row and draw the new one at the top.
    const qsizetype line = image_.bytesPerLine();
    uchar* bits = image_.bits();
    std::memmove(bits + line, bits, static_cast<std::size_t>(line * (image_.height() - 1)));
    auto* top = reinterpret_cast<QRgb*>(image_.scanLine(0));
    for (qsizetype c = 0; c < row.size(); ++c) top[c] = Colour(row[c]);
  }
  update();
}

void WaterfallView::FollowNoiseFloor(const QList<float>& row) {
  // The median of a row is noise wherever the band is not full of signals.
  QList<float> sorted = row;
  const auto middle = sorted.begin() + sorted.size() / 2;
  std::nth_element(sorted.begin(), middle, sorted.end());
  const float floor = std::isfinite(*middle) ? *middle : -200.0F;
  noiseFloorDb_ = noiseFloorDb_ ? *noiseFloorDb_ + kFloorFollowing * (floor - *noiseFloorDb_) : floor;
}

QRgb WaterfallView::Colour(float db) const {
  const float low = noiseFloorDb_.value_or(-100.0F) - kBelowFloorDb;
  const float share = std::isfinite(db) ? std::clamp((db - low) / (kAboveFloorDb + kBelowFloorDb), 0.0F, 1.0F) : 0.0F;
  const float position = share * static_cast<float>(kGradient.size() - 1);
  const auto index = std::min(static_cast<std::size_t>(position), kGradient.size() - 2);
  return Blend(kGradient[index], kGradient[index + 1], position - static_cast<float>(index));
}

void WaterfallView::SetTone(std::optional<double> toneHz, bool setByHand) {
  if (toneHz && !std::isfinite(*toneHz)) toneHz.reset();
  toneHz_ = toneHz;
  toneSetByHand_ = setByHand;
  update();
}

double WaterfallView::FrequencyAt(int x) const {
  const double share = std::clamp((x + 0.5) / std::max(1, width()), 0.0, 1.0);
  return lowHz_ + share * (highHz_ - lowHz_);
}

int WaterfallView::PositionOf(double hz) const {
  const double share = (hz - lowHz_) / (highHz_ - lowHz_);
  return static_cast<int>(std::floor(std::clamp(share, 0.0, 1.0) * width()));
}

void WaterfallView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect picture(0, 0, width(), std::max(0, height() - kScaleHeight));
  if (image_.isNull()) {
    painter.fillRect(picture, QColor(kGradient.front()));
  } else {
    painter.drawImage(picture, image_);
  }
  // The frequency scale.
  const QRect scale(0, picture.bottom() + 1, width(), kScaleHeight);
  painter.fillRect(scale, palette().window());
  painter.setPen(palette().windowText().color());
  painter.setFont(DialogFont(7));
  for (double hz = std::ceil(lowHz_ / kScaleStepHz) * kScaleStepHz; hz <= highHz_; hz += kScaleStepHz) {
    const int x = PositionOf(hz);
    painter.drawLine(x, scale.top(), x, scale.top() + 3);
    const QString label = QString::number(hz, 'f', 0);
    // Labels at the edges stay whole.
    const int labelWidth = painter.fontMetrics().horizontalAdvance(label);
    const int left = std::clamp(x - labelWidth / 2, 0, std::max(0, width() - labelWidth));
    painter.drawText(QRect(left, scale.top() + 3, labelWidth, kScaleHeight - 3), Qt::AlignLeft | Qt::AlignTop, label);
  }
  if (toneHz_) {
    // A thin line down the waterfall, and a triangle above and below it that the signal cannot hide.
    const QColor colour = toneSetByHand_ ? kManualToneColour : kAutomaticToneColour;
    const int x = PositionOf(*toneHz_);
    painter.setPen(QPen(colour, 1));
    painter.drawLine(x, picture.top(), x, picture.bottom());
    painter.setBrush(colour);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr int kHalf = 5;
    painter.drawPolygon(QPolygon({QPoint(x - kHalf, picture.top()), QPoint(x + kHalf, picture.top()), QPoint(x, picture.top() + kHalf)}));
    painter.drawPolygon(QPolygon({QPoint(x - kHalf, scale.bottom()), QPoint(x + kHalf, scale.bottom()), QPoint(x, scale.bottom() - kHalf)}));
  }
}

void WaterfallView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  emit toneChosen(FrequencyAt(static_cast<int>(event->position().x())));
}

}  // namespace korvatelis
