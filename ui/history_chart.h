#pragma once

#include <QChartView>
#include <QColor>
#include <QList>
#include <QLocale>
#include <QString>

class QChart;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QCategoryAxis;
class QValueAxis;

namespace korvatelis {

// The history chart: one series of values, one row per record, drawn in row order with its row's
// label. Rows are numbered from 1. It keeps what it draws inspectable, so what a person sees can be
// checked without reading pixels.
class HistoryChart : public QChartView {
  Q_OBJECT

 public:
  static inline const QColor kSeriesColour{0, 128, 192};

  explicit HistoryChart(QWidget* parent = nullptr);

  // Sets how many rows there are; new rows start at 0 with an empty label. A count below 0 is taken
  // as 0, which shows no data.
  void SetRowCount(int rows);
  int RowCount() const { return static_cast<int>(values_.size()); }

  // Row r (1..RowCount()); rows outside are ignored when written and read as 0 / "".
  void SetRowValue(int row, double value);
  void SetRowLabel(int row, const QString& label);
  double RowValue(int row) const;
  QString RowLabel(int row) const;

  // How many decimals values are written with: 2 for measurements, 0 for whole-number fields,
  // whose axis then also steps by whole numbers. Taken into account by the next Redraw; values
  // outside 0..6 are clamped.
  void SetValueDecimals(int decimals);

  // Draws the rows as they are now. Writing rows only changes the model, so a caller that fills
  // many rows pays for one redraw.
  void Redraw();

  // The readout line below the plot: count, minimum, maximum and mean of the drawn rows.
  QString SummaryText() const;
  // What hovering row r shows: its record number and value.
  QString RowDescription(int row) const;
  // How the chart writes a number, in its readout, summary and axis alike: the decimal separator
  // of the locale, no thousands separator, the chart's decimals; scientific notation for a number
  // too long to write out.
  QString NumberText(double value) const;

 protected:
  bool viewportEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool HoldsRow(int row) const { return row >= 1 && row <= RowCount(); }
  // The three parts of Redraw: the points, the row labels under them, and the value axis's range.
  void DrawPoints();
  void DrawRowLabels();
  void FitValueRange();
  void PlaceSummary();

  QLocale NumberLocale() const;
  void ShowReadout(const QPoint& where, const QString& text);
  QString NumberText(double value, int decimals) const;

  QList<double> values_;
  QList<QString> labels_;
  QChart* chart_;
  QLineSeries* series_;
  QCategoryAxis* rowAxis_;
  QValueAxis* valueAxis_;
  QGraphicsSimpleTextItem* summary_;
  int hoveredRow_ = 0;  // the row whose point is under the pointer; 0 for none
  int decimals_ = 2;
};

}  // namespace korvatelis
