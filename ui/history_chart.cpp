#include "ui/history_chart.h"

#include <QCategoryAxis>
#include <QChart>
#include <QCursor>
#include <QHelpEvent>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QToolTip>
#include <QPen>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "ui/value_scale.h"

namespace korvatelis {

namespace {

// Every how many rows a label is drawn, so labels stay readable on a chart about 600 pixels wide.
int RowLabelStep(int rows) {
  for (const int step : {1, 2, 5, 10, 20, 25, 50}) {
    if (rows / step <= 12) return step;
  }
  return 100;
}

}  // namespace

HistoryChart::HistoryChart(QWidget* parent)
    : QChartView(parent),
      chart_(new QChart),
      series_(new QLineSeries),
      rowAxis_(new QCategoryAxis),
      valueAxis_(new QValueAxis),
      summary_(new QGraphicsSimpleTextItem(chart_)) {
  chart_->legend()->hide();
  chart_->setTitle(QString());
  chart_->setMargins(QMargins(16, 16, 16, 16));
  chart_->setBackgroundRoundness(0);
  chart_->addSeries(series_);
  chart_->addAxis(rowAxis_, Qt::AlignBottom);
  chart_->addAxis(valueAxis_, Qt::AlignLeft);
  series_->attachAxis(rowAxis_);
  series_->attachAxis(valueAxis_);
  QPen pen(kSeriesColour);
  pen.setWidth(2);
  series_->setPen(pen);
  series_->setPointsVisible(true);
  rowAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  QFont summaryFont = font();
  summaryFont.setPointSizeF(7.5);
  summaryFont.setBold(false);
  summary_->setFont(summaryFont);
  summary_->setBrush(QColor(90, 90, 90));
  connect(series_, &QLineSeries::hovered, this, [this](const QPointF& point, bool entered) {
    hoveredRow_ = entered ? static_cast<int>(std::lround(point.x())) : 0;
    if (hoveredRow_ > 0) {
      ShowReadout(QCursor::pos(), RowDescription(hoveredRow_));
    } else {
      QToolTip::hideText();
    }
  });
  chart_->setLocalizeNumbers(true);
  setChart(chart_);
  setRenderHint(QPainter::Antialiasing);
  // The view paints nothing of its own around the chart, so the frame it sits in shows there whole,
  // its top border included, whatever height the frame's caption gives that border.
  setFrameShape(QFrame::NoFrame);
  setBackgroundBrush(Qt::NoBrush);
  viewport()->setAutoFillBackground(false);
  Redraw();
}

void HistoryChart::SetRowCount(int rows) {
  rows = std::max(rows, 0);
  values_.resize(rows, 0.0);
  labels_.resize(rows);
}

void HistoryChart::SetValueDecimals(int decimals) { decimals_ = std::clamp(decimals, 0, 6); }

void HistoryChart::SetRowValue(int row, double value) {
  if (HoldsRow(row)) values_[row - 1] = value;
}

void HistoryChart::SetRowLabel(int row, const QString& label) {
  if (HoldsRow(row)) labels_[row - 1] = label;
}

double HistoryChart::RowValue(int row) const { return HoldsRow(row) ? values_[row - 1] : 0.0; }

QString HistoryChart::RowLabel(int row) const { return HoldsRow(row) ? labels_[row - 1] : QString(); }

// Handing Qt Charts a series, labels or a range equal to what it already shows still costs a new
// layout of the axes and a repaint of the whole chart, which on every keystroke into a long text is
// a large part of the work; so only what differs is passed on. The chart then looks the same as if
// everything had been set anew.
void HistoryChart::Redraw() {
  const QLocale locale = NumberLocale();
  if (chart_->locale() != locale) chart_->setLocale(locale);
  // Without rows there is nothing to measure: no grid. (Qt Charts would also keep drawing the grid
  // lines of rows that are gone.)
  const bool anyRows = RowCount() > 0;
  if (rowAxis_->isGridLineVisible() != anyRows) rowAxis_->setGridLineVisible(anyRows);
  if (valueAxis_->isGridLineVisible() != anyRows) valueAxis_->setGridLineVisible(anyRows);
  DrawPoints();
  DrawRowLabels();
  summary_->setText(SummaryText());
  PlaceSummary();
  FitValueRange();
}

void HistoryChart::DrawPoints() {
  QList<QPointF> points;
  points.reserve(values_.size());
  for (int row = 1; row <= RowCount(); ++row) points.append(QPointF(row, values_[row - 1]));
  // Exact comparison: QPointF's own == is fuzzy and would keep a point that moved a tiny bit.
  const QList<QPointF> drawn = series_->points();
  const bool samePoints = std::equal(points.cbegin(), points.cend(), drawn.cbegin(), drawn.cend(),
                                     [](const QPointF& a, const QPointF& b) { return a.x() == b.x() && a.y() == b.y(); });
  if (!samePoints) series_->replace(points);
}

void HistoryChart::DrawRowLabels() {
  QList<QPair<QString, double>> categories;
  const int step = RowLabelStep(RowCount());
  for (int row = 1; row <= RowCount(); row += step) {
    // The axis needs distinct labels; a repeated one is simply not drawn a second time.
    const bool repeated = std::any_of(categories.cbegin(), categories.cend(),
                                      [&](const QPair<QString, double>& category) { return category.first == labels_[row - 1]; });
    if (!repeated) categories.append({labels_[row - 1], row});
  }
  const QStringList drawnLabels = rowAxis_->categoriesLabels();
  bool sameCategories = drawnLabels.size() == categories.size();
  for (qsizetype i = 0; sameCategories && i < categories.size(); ++i) {
    sameCategories = drawnLabels[i] == categories[i].first && rowAxis_->endValue(drawnLabels[i]) == categories[i].second;
  }
  if (!sameCategories) {
    for (const QString& label : drawnLabels) rowAxis_->remove(label);
    for (const auto& [label, row] : categories) rowAxis_->append(label, row);
  }
  if (rowAxis_->startValue() != 0.5) rowAxis_->setStartValue(0.5);
  const double rowRangeEnd = std::max(RowCount(), 1) + 0.5;
  if (rowAxis_->min() != 0.5 || rowAxis_->max() != rowRangeEnd) rowAxis_->setRange(0.5, rowRangeEnd);
}

void HistoryChart::FitValueRange() {
  ValueScale scale{0, 1, 0.25, decimals_, false};  // without values the axis only frames the empty plot
  if (!values_.isEmpty()) {
    const auto [low, high] = std::minmax_element(values_.cbegin(), values_.cend());
    scale = NiceValueScale(*low, *high, decimals_ == 0, decimals_);
  }
  const int ticks = static_cast<int>(std::lround(scale.max / scale.step - scale.min / scale.step)) + 1;
  const QString format = QString("%.%1%2").arg(scale.decimals).arg(scale.scientific ? 'E' : 'f');
  if (valueAxis_->labelFormat() != format) valueAxis_->setLabelFormat(format);
  if (valueAxis_->tickCount() != ticks) valueAxis_->setTickCount(ticks);
  if (valueAxis_->min() != scale.min || valueAxis_->max() != scale.max) valueAxis_->setRange(scale.min, scale.max);
}

QLocale HistoryChart::NumberLocale() const {
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
  return locale;
}

QString HistoryChart::NumberText(double value) const { return NumberText(value, decimals_); }

QString HistoryChart::NumberText(double value, int decimals) const {
  // Longer than this, a number no longer reads at a glance ("-99999999.99" still does).
  constexpr qsizetype kLongestWrittenOut = 12;
  const QLocale locale = NumberLocale();
  const QString fixed = locale.toString(value, 'f', decimals);
  return fixed.size() <= kLongestWrittenOut ? fixed : locale.toString(value, 'E', 3);
}

QString HistoryChart::SummaryText() const {
  if (values_.isEmpty()) return "no values";
  const auto [low, high] = std::minmax_element(values_.cbegin(), values_.cend());
  // Each value divided before adding, so values near the largest double do not overflow the sum.
  const double count = static_cast<double>(values_.size());
  const double mean = std::accumulate(values_.cbegin(), values_.cend(), 0.0,
                                      [count](double sum, double value) { return sum + value / count; });
  // The mean of whole numbers need not be one, so it keeps two decimals at least.
  return QString("%1 %2   min %3   max %4   mean %5")
      .arg(values_.size())
      .arg(values_.size() == 1 ? "value" : "values")
      .arg(NumberText(*low), NumberText(*high), NumberText(mean, std::max(decimals_, 2)));
}

QString HistoryChart::RowDescription(int row) const {
  if (!HoldsRow(row)) return {};
  return QString("Record %1: %2").arg(RowLabel(row), NumberText(RowValue(row)));
}

// A tooltip hides itself after some seconds; the readout stays as long as the pointer rests on its
// point (leaving the point hides it).
void HistoryChart::ShowReadout(const QPoint& where, const QString& text) {
  constexpr int kShownForMs = 24 * 60 * 60 * 1000;
  QToolTip::showText(where, text, this, QRect(), kShownForMs);
}

bool HistoryChart::viewportEvent(QEvent* event) {
  // The pointer rests on the viewport, so its tooltip requests arrive here. The graphics view would
  // hand them to the scene, which has no tooltips and so hides whatever is shown: the readout would
  // vanish a moment after it appeared. While a point is under the pointer its readout is shown
  // (again), elsewhere the chart's own tooltip.
  if (event->type() == QEvent::ToolTip) {
    const QString readout = RowDescription(hoveredRow_);
    const QPoint where = static_cast<QHelpEvent*>(event)->globalPos();
    if (!readout.isEmpty()) {
      ShowReadout(where, readout);
    } else if (!toolTip().isEmpty()) {
      QToolTip::showText(where, toolTip(), this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QChartView::viewportEvent(event);
}

void HistoryChart::resizeEvent(QResizeEvent* event) {
  QChartView::resizeEvent(event);
  PlaceSummary();
}

// The readout sits in the chart's bottom margin, under the row labels, inside the chart frame.
void HistoryChart::PlaceSummary() {
  const QRectF area = chart_->geometry();
  summary_->setPos(area.left() + 16, area.bottom() - summary_->boundingRect().height() - 2);
}

}  // namespace korvatelis
