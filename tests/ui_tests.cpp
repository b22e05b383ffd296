// Window tests: the real main window on Qt's offscreen platform, driven by keystrokes and clicks,
// checked by what a person sees.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QHelpEvent>
#include <QChart>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QRegularExpression>
#include <QValueAxis>
#include <QLocale>
#include <QMimeData>
#include <QUrl>
#include <QProcess>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QSet>
#include <QTextCursor>
#include <QTimer>
#include <QToolTip>

#include "capture/converter.h"
#include "capture/file_names.h"
#include "capture/window_capture.h"
#include "capture/started_program.h"
#include "config/config_location.h"
#include "korvatelis_version.h"
#include "ui/command_line.h"
#include "ui/decode_verdict.h"
#include "ui/history_chart.h"
#include "ui/main_window.h"
#include "ui/value_scale.h"
#include "window_fixture.h"

namespace korvatelis {
namespace {

// A frame line with blanks between its groups: status, thirteen four-character measurements, mode.
QString FrameLine(const QString& status, const QStringList& measurements, const QString& mode) {
  return status + " " + measurements.join(' ') + " " + mode;
}

// A frame whose field 5 ("Bat 2 Temp") reads `bat2Temp` and whose other fields are fixed.
QString FrameWithBat2Temp(const QString& bat2Temp) {
  return FrameLine("0001F4", {"0412", "0398", "0401", "2050", bat2Temp, "1975", "1500", "1200", "2200", "0100", "-050",
                              "0300", "0450"},
                   "3");
}

class MainWindowTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    Start(FilePath("no-such-conf.ini"));
  }

  QString ChartCaption() const { return Find<QGroupBox>("Frame1")->title(); }

  std::vector<int> SelectorsOn() const {
    std::vector<int> on;
    for (int field = 0; field < kFieldCount; ++field) {
      if (Selector(field)->isChecked()) on.push_back(field);
    }
    return on;
  }
  std::vector<int> YellowBoxes() const {
    std::vector<int> yellow;
    for (int field = 0; field < kFieldCount; ++field) {
      const QColor colour = ValueBox(field)->palette().color(QPalette::Base);
      if (colour == QColor(255, 255, 192)) {
        yellow.push_back(field);
      } else {
        EXPECT_EQ(colour, QColor(255, 255, 255)) << "value box " << field;
      }
    }
    return yellow;
  }
  std::vector<double> ChartValues() const {
    std::vector<double> values;
    for (int row = 1; row <= Chart()->RowCount(); ++row) values.push_back(Chart()->RowValue(row));
    return values;
  }

  // The labels a person reads left of the plot, top to bottom, once the chart has laid itself out.
  QStringList ValueAxisLabels() const {
    QCoreApplication::sendPostedEvents();
    QChart* chart = Chart()->chart();
    QList<QGraphicsTextItem*> labels;
    for (QGraphicsItem* item : Chart()->scene()->items()) {
      auto* text = dynamic_cast<QGraphicsTextItem*>(item);
      if (text != nullptr && text->isVisible() && !text->toPlainText().isEmpty() &&
          text->sceneBoundingRect().right() <= chart->plotArea().left()) {
        labels << text;
      }
    }
    std::sort(labels.begin(), labels.end(), [](const QGraphicsTextItem* a, const QGraphicsTextItem* b) {
      return a->sceneBoundingRect().top() < b->sceneBoundingRect().top();
    });
    QStringList texts;
    for (const QGraphicsTextItem* label : labels) texts << label->toPlainText();
    return texts;
  }

  // Whether the whole text of `box` is in view at once: moving from its start to its end needs no
  // scrolling. (A line edit scrolls while it paints, hence the grabs.)
  static bool ShowsWholeText(QLineEdit* box) {
    const auto cursorAt = [box](qsizetype position) {
      box->setCursorPosition(static_cast<int>(position));
      box->grab();
      return box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    };
    const QRect start = cursorAt(0);
    const QRect end = cursorAt(box->text().size());
    cursorAt(0);
    return end.left() - start.left() == box->fontMetrics().horizontalAdvance(box->text()) && box->rect().contains(end);
  }
};

TEST_F(MainWindowTest, OpensWithCaptionsUnitsAndNothingSelected) {
  EXPECT_EQ(window_->windowTitle(), "Korvatelis CW Telemetry Decoder (QZ0QZ)");
  EXPECT_EQ(window_->centralWidget()->size(), QSize(663, 574));
  const struct {
    int field;
    const char* caption;
    const char* unit;
  } rows[] = {{0, "Status", ""},           {1, "Bat 1 Volt", "V"},    {4, "Bat 1 Temp", "C"},
              {7, "Upper Panel Temp", "C"}, {13, "Panel +Y Temp", "C"}, {14, "Operation Mode", ""},
              {15, "RSSI", ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.field);
    EXPECT_EQ(Selector(row.field)->text(), row.caption);
    EXPECT_EQ(Find<QLabel>("Label2_" + QString::number(row.field))->text(), row.unit);
  }
  EXPECT_TRUE(SelectorsOn().empty());
  for (int field = 0; field < kFieldCount; ++field) EXPECT_TRUE(ValueBox(field)->text().isEmpty()) << field;
  EXPECT_TRUE(Find<QPushButton>("Command1")->isVisible());
  EXPECT_EQ(Find<QLineEdit>("Text7")->palette().color(QPalette::Text), QColor(128, 128, 128));
  EXPECT_EQ(Chart()->RowCount(), 0);
  EXPECT_TRUE(ChartCaption().isEmpty());
  EXPECT_EQ(window_->focusWidget(), InputBox());  // ready for a paste
}

TEST_F(MainWindowTest, ControlsSitWhereTheLayoutPutsThem) {
  const struct {
    const char* name;
    QRect geometry;
  } places[] = {
      {"Text8", {8, 0, 649, 89}},       {"Frame2", {8, 96, 649, 137}},    {"Frame1", {8, 240, 649, 297}},
      {"MSChart1", {8, 16, 633, 273}},  {"Command1", {8, 544, 33, 17}},   {"Text7", {48, 544, 433, 17}},
      {"Option1_0", {8, 24, 121, 17}},  {"Text1_0", {136, 24, 57, 19}},   {"Label2_0", {200, 24, 9, 17}},
      {"Option1_5", {8, 104, 121, 17}}, {"Option1_6", {224, 24, 121, 17}}, {"Text1_11", {352, 104, 41, 19}},
      {"Label2_12", {616, 24, 25, 17}}, {"Text1_15", {568, 72, 41, 19}},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    EXPECT_EQ(Find<QWidget>(place.name)->geometry(), place.geometry);
  }
}

// The screenshot keeps a fixed rectangle of the client area; it has to follow the layout.
TEST_F(MainWindowTest, TheScreenshotCropHoldsBothFramesAndLeavesOutTheRest) {
  const auto placeOf = [&](const char* name) {
    const QWidget* control = Find<QWidget>(name);
    return QRect(control->mapTo(window_->centralWidget(), QPoint(0, 0)), control->size());
  };
  const QRect crop = MainWindow::kScreenshotCrop;
  for (const char* kept : {"Frame2", "Frame1"}) {
    EXPECT_TRUE(crop.contains(placeOf(kept))) << kept;
  }
  for (const char* left : {"Text8", "Command1", "Text7"}) {
    EXPECT_FALSE(crop.intersects(placeOf(left))) << left;
  }
}

TEST_F(MainWindowTest, TypingAFrameShowsItsValuesAndSelectsBat2Temp) {
  QTest::keyClicks(InputBox(), FrameWithBat2Temp("2100"));
  const std::vector<std::pair<int, QString>> expected = {
      {0, "1F4"}, {1, "4.12"}, {5, "21.00"}, {11, "-0.50"}, {13, "4.50"}, {14, "3"}, {15, "0"}};
  for (const auto& [field, text] : expected) EXPECT_EQ(ValueBox(field)->text(), text) << field;
  EXPECT_EQ(SelectorsOn(), std::vector<int>{5});
  EXPECT_EQ(YellowBoxes(), std::vector<int>{5});
  EXPECT_EQ(ChartCaption(), "Bat 2 Temp [C]");
  EXPECT_EQ(ChartValues(), std::vector<double>{21.0});
  EXPECT_EQ(Chart()->RowLabel(1), "1");
}

TEST_F(MainWindowTest, ValueBoxesUseTheDecimalSeparatorOfTheLocale) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  Paste(FrameWithBat2Temp("-150") + "\nS17F000000");
  EXPECT_EQ(ValueBox(1)->text(), "4,12");
  EXPECT_EQ(ValueBox(5)->text(), "-1,50");
  EXPECT_EQ(ValueBox(15)->text(), "127");
}

TEST_F(MainWindowTest, ClickingFieldsMovesTheHighlightAndRedrawsTheChart) {
  Paste(FrameWithBat2Temp("2100") + "\n" + FrameWithBat2Temp("2150") + "\ns1 7f 00 00 00\n" +
        FrameWithBat2Temp("2050") + "\nS1 20 000000");
  QTest::mouseClick(Selector(9), Qt::LeftButton);
  QTest::mouseClick(Selector(2), Qt::LeftButton);
  EXPECT_EQ(SelectorsOn(), std::vector<int>{2});
  EXPECT_EQ(YellowBoxes(), std::vector<int>{2});
  EXPECT_EQ(ChartCaption(), "Bat 2 Volt [V]");
  EXPECT_EQ(ChartValues(), (std::vector<double>{3.98, 3.98, 3.98}));

  QTest::mouseClick(Selector(15), Qt::LeftButton);
  EXPECT_EQ(ChartCaption(), "RSSI");
  EXPECT_EQ(ChartValues(), (std::vector<double>{127, 32}));

  QTest::mouseClick(Selector(0), Qt::LeftButton);
  EXPECT_EQ(ChartCaption(), "Status");
  EXPECT_EQ(ChartValues(), (std::vector<double>{500, 500, 500}));
}

TEST_F(MainWindowTest, EveryChangeOfTheBoxSelectsBat2TempAgain) {
  Paste(FrameWithBat2Temp("2100") + "\n" + FrameWithBat2Temp("2150"));
  QTest::mouseClick(Selector(9), Qt::LeftButton);
  ASSERT_EQ(SelectorsOn(), std::vector<int>{9});

  QTest::keyClick(InputBox(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(InputBox(), Qt::Key_Return);
  QTest::keyClicks(InputBox(), FrameWithBat2Temp("1999"));
  EXPECT_EQ(SelectorsOn(), std::vector<int>{5});
  EXPECT_EQ(YellowBoxes(), std::vector<int>{5});
  EXPECT_EQ(ChartCaption(), "Bat 2 Temp [C]");
  EXPECT_EQ(ChartValues(), (std::vector<double>{21.0, 21.5, 19.99}));
}

TEST_F(MainWindowTest, EmptyingTheBoxKeepsRecordOneAndDrawsNoRows) {
  Paste(FrameWithBat2Temp("2100") + "\n" + FrameWithBat2Temp("2150"));
  InputBox()->selectAll();
  QTest::keyClick(InputBox(), Qt::Key_Delete);
  ASSERT_TRUE(InputBox()->toPlainText().isEmpty());
  EXPECT_EQ(ValueBox(5)->text(), "21.00");
  EXPECT_EQ(SelectorsOn(), std::vector<int>{5});
  EXPECT_EQ(ChartCaption(), "Bat 2 Temp [C]");
  EXPECT_EQ(Chart()->RowCount(), 0);
}

TEST_F(MainWindowTest, AShorterTextDrawsOnlyItsOwnFramesOverStaleRecords) {
  Paste(FrameWithBat2Temp("2100") + "\n" + FrameWithBat2Temp("2150") + "\n" + FrameWithBat2Temp("2200"));
  Paste(FrameWithBat2Temp("1800"));
  EXPECT_EQ(ChartValues(), std::vector<double>{18.0});
  EXPECT_EQ(window_->State().Records.FrameTable.Value(3, 5), 22.0);  // stale, but not drawn
  EXPECT_EQ(ValueBox(5)->text(), "18.00");
}

TEST_F(MainWindowTest, MoreThanAHundredFramesDrawTheFirstHundred) {
  QStringList lines;
  for (int frame = 1; frame <= 150; ++frame) lines << FrameWithBat2Temp(QString("%1").arg(frame, 4, 10, QChar('0')));
  Paste(lines.join('\n'));
  EXPECT_EQ(window_->State().Records.FrameCount, 150);
  ASSERT_EQ(Chart()->RowCount(), 100);
  EXPECT_DOUBLE_EQ(Chart()->RowValue(1), 0.01);
  EXPECT_DOUBLE_EQ(Chart()->RowValue(100), 1.0);
  EXPECT_EQ(Chart()->RowLabel(100), "100");
  EXPECT_EQ(ValueBox(5)->text(), "0.01");
}

TEST_F(MainWindowTest, LinesOfAPasteEndAtLfCrLfOrCr) {
  Paste(FrameWithBat2Temp("2100") + "\r\n" + FrameWithBat2Temp("2150") + "\r" + FrameWithBat2Temp("2200") + "\n");
  EXPECT_EQ(window_->State().Records.FrameCount, 3);
}

// tests/data/line_ends.txt ends its lines with CR LF, LF, CR, U+2028, U+2029, U+FDD0 and U+FDD1,
// and holds a form feed and a NEL inside lines. Loaded or pasted, the box shows those lines and
// decodes exactly them: its frames and RSSI readings, with their line numbers, are the golden CSV
// that korvatelis-decode gives for the same file.
TEST_F(MainWindowTest, TheBoxDecodesTheLinesAPersonSeesAsTheCommandLineDecoderDoes) {
  const QString data = KORVATELIS_TEST_DATA;
  const QString beacon = data + "/line_ends.txt";
  for (const bool opened : {true, false}) {
    SCOPED_TRACE(opened ? "opened" : "pasted");
    Paste("");
    if (opened) {
      window_->OpenTextFile(beacon);
    } else {
      QGuiApplication::clipboard()->setText(QString::fromUtf8(ReadFile(beacon)));
      InputBox()->paste();
    }
    ASSERT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
    // Ten lines and the empty one after the last line end; the fourth line ends at U+2028, which
    // the box shows as a line break inside the block that holds the fifth.
    EXPECT_EQ(MarkedBox()->Lines().size(), 11);
    EXPECT_EQ(MarkedBox()->LineKindsOf(3), (QList<LineKind>{LineKind::Rssi, LineKind::Frame}));
    EXPECT_EQ(Status(), "5 frames, 1 RSSI reading, 4 other lines");
    EXPECT_EQ(ChartValues(), (std::vector<double>{21.01, 21.02, 21.03, 21.04, 21.07}));
    EXPECT_EQ(ValueText(15), "127");

    for (const auto& [choice, golden] : {std::pair{MainWindow::FileChoice::ExportFrames, "line_ends.frames.csv"},
                                         std::pair{MainWindow::FileChoice::ExportRssi, "line_ends.rssi.csv"}}) {
      const QString csv = FilePath(golden);
      window_->SetFileChooser([&](MainWindow::FileChoice) { return csv; });
      window_->ExportCsv(choice == MainWindow::FileChoice::ExportFrames ? CsvKind::Frames : CsvKind::Rssi);
      EXPECT_EQ(ReadFile(csv), ReadFile(data + "/" + golden)) << golden;
    }
  }
}

TEST_F(MainWindowTest, StatusLineSaysWhatEachDecodeFound) {
  Paste(FrameWithBat2Temp("2100") + "\nCQ CQ DE QZ0QZ\n\n   \ns1 7f 00 00 00\n" + FrameWithBat2Temp("2150") +
        "\n" + FrameWithBat2Temp("2200").left(40));
  EXPECT_EQ(Status(), "2 frames, 1 RSSI reading, 2 other lines");

  QStringList lines;
  for (int frame = 0; frame < 101; ++frame) lines << FrameWithBat2Temp("2100");
  Paste(lines.join('\n'));
  EXPECT_EQ(Status(), "101 frames, 0 RSSI readings, 0 other lines; only the first 100 frames are shown");
}

TEST(DecodeVerdict, NamesEveryKindThatWasCut) {
  EXPECT_EQ(DecodeVerdict(0, 0, 0), "0 frames, 0 RSSI readings, 0 other lines");
  EXPECT_EQ(DecodeVerdict(1, 1, 1), "1 frame, 1 RSSI reading, 1 other line");
  EXPECT_EQ(DecodeVerdict(100, 100, 0), "100 frames, 100 RSSI readings, 0 other lines");
  EXPECT_EQ(DecodeVerdict(40000, 101, 3), "40000 frames, 101 RSSI readings, 3 other lines; only the first 100 frames "
                                          "and the first 100 RSSI readings are shown");
}

TEST_F(MainWindowTest, MarksTheLinesThatCounted) {
  auto* box = Find<TelemetryInputBox>("Text8");
  Paste(FrameWithBat2Temp("2100") + "\njunk\nS1 20 000000");
  EXPECT_EQ(box->LineKindOf(0), LineKind::Frame);
  EXPECT_EQ(box->LineKindOf(1), LineKind::Other);
  EXPECT_EQ(box->LineKindOf(2), LineKind::Rssi);

  // Editing the frame line until it is no frame clears its mark.
  QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_Delete);
  EXPECT_EQ(box->LineKindOf(0), LineKind::Other);
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Delete);
  EXPECT_EQ(box->LineKindOf(0), LineKind::Other);
}

// The colours a person sees in the box's margin beside the middle of line `blockNumber`: the mark of
// its kind (left) and the mark beside it (right).
struct MarginMarks {
  QColor kind;
  QColor beside;
};
MarginMarks MarksBeside(TelemetryInputBox* box, int blockNumber) {
  const QImage image = box->grab().toImage();
  const QTextCursor cursor(box->document()->findBlockByNumber(blockNumber));
  const int y = box->viewport()->mapTo(box, box->cursorRect(cursor).center()).y();
  const int left = box->contentsRect().left();
  const auto at = [&](int x) { return image.pixelColor((QPointF(x, y) * image.devicePixelRatio()).toPoint()); };
  return {at(left + 2), at(left + 6)};
}

TEST_F(MainWindowTest, AnAppendedLineWithUncertainCharactersIsMarkedUntilItGoes) {
  const QColor blue(0, 128, 192);
  const QColor orange(230, 120, 0);
  const QColor blank = MarkedBox()->palette().color(QPalette::Base);  // the box's own background
  const auto expectMarks = [&](int blockNumber, const QColor& kind, const QColor& beside) {
    SCOPED_TRACE("line " + std::to_string(blockNumber));
    const MarginMarks marks = MarksBeside(MarkedBox(), blockNumber);
    EXPECT_EQ(marks.kind, kind);
    EXPECT_EQ(marks.beside, beside);
  };
  auto* box = MarkedBox();
  ChangeAndWaitForDecode(
      [&] { box->AppendLines({FrameWithBat2Temp("2100"), FrameWithBat2Temp("2150")}, {{7, 30}, {}}); });
  expectMarks(0, blue, orange);
  expectMarks(1, blue, blank);

  // A frame typed on a new line after the marked one is the person's own: no orange mark.
  QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_End);
  ChangeAndWaitForDecode([&] { QTest::keyClick(box, Qt::Key_Return); });
  ChangeAndWaitForDecode([&] { QTest::keyClicks(box, FrameWithBat2Temp("2200")); });
  ASSERT_EQ(box->Lines().size(), 3);
  expectMarks(0, blue, orange);
  expectMarks(1, blue, blank);
  expectMarks(2, blue, blank);

  // The mark moves with its line when a line is opened above it.
  QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
  ChangeAndWaitForDecode([&] { QTest::keyClick(box, Qt::Key_Return); });
  expectMarks(0, blank, blank);
  expectMarks(1, blue, orange);

  // And back when that line is deleted again.
  ChangeAndWaitForDecode([&] { QTest::keyClick(box, Qt::Key_Backspace); });
  ASSERT_EQ(box->Lines().size(), 3);
  expectMarks(0, blue, orange);
  expectMarks(1, blue, blank);
  expectMarks(2, blue, blank);

  // Appending after a line that holds text starts a new line; each line gets its own mark.
  ChangeAndWaitForDecode([&] { box->AppendLines({"S1 20 000000", FrameWithBat2Temp("2150")}, {{3}, {0, 9}}); });
  expectMarks(0, blue, orange);
  expectMarks(1, blue, blank);
  expectMarks(2, blue, blank);
  expectMarks(3, QColor(0, 150, 70), orange);
  expectMarks(4, blue, orange);

  // Emptied, the box holds no marked line, and a frame typed into it gets none.
  box->selectAll();
  ChangeAndWaitForDecode([&] { QTest::keyClick(box, Qt::Key_Delete); });
  ChangeAndWaitForDecode([&] { QTest::keyClicks(box, FrameWithBat2Temp("2100")); });
  expectMarks(0, blue, blank);
}

TEST_F(MainWindowTest, ChartReadoutSummarisesTheDrawnValues) {
  Paste(FrameWithBat2Temp("2100") + "\n" + FrameWithBat2Temp("2150") + "\n" + FrameWithBat2Temp("1975"));
  EXPECT_EQ(Chart()->SummaryText(), "3 values   min 19.75   max 21.50   mean 20.75");
  EXPECT_EQ(Chart()->RowDescription(2), "Record 2: 21.50");

  // Resting the pointer on point 2 shows its readout, and it stays when the platform asks for a
  // tooltip a moment later (that request reaches the chart's viewport, where the pointer is).
  auto* series = qobject_cast<QLineSeries*>(Chart()->chart()->series().value(0));
  ASSERT_NE(series, nullptr);
  QWidget* viewport = Chart()->viewport();
  const QPoint point = Chart()->chart()->mapToPosition(QPointF(2, 21.5)).toPoint();
  emit series->hovered(QPointF(2.02, 21.49), true);
  QHelpEvent restOnPoint(QEvent::ToolTip, point, viewport->mapToGlobal(point));
  QApplication::sendEvent(viewport, &restOnPoint);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), "Record 2: 21.50");
  emit series->hovered(QPointF(2.02, 21.49), false);
  const QPoint elsewhere = viewport->rect().topLeft() + QPoint(5, 5);
  QHelpEvent restElsewhere(QEvent::ToolTip, elsewhere, viewport->mapToGlobal(elsewhere));
  QApplication::sendEvent(viewport, &restElsewhere);
  EXPECT_EQ(QToolTip::text(), "graphical value");
  Paste("");
  EXPECT_EQ(Chart()->SummaryText(), "no values");
}

// Axis labels and summary write numbers as the value boxes do: the locale's decimal separator, no
// thousands separator; whole-number fields get whole-number labels.
TEST_F(MainWindowTest, ChartNumbersFollowTheLocaleAndTheField) {
  const QString text = FrameWithBat2Temp("2050") + "\n" + FrameWithBat2Temp("2150") + "\n" +
                       FrameWithBat2Temp("2100").replace("0001F4", "0003FF") + "\nS17F000000";
  const struct {
    const char* name;
    QLocale locale;
    int field;
    const char* summary;
    QRegularExpression label;
  } cases[] = {
      {"Bat 2 Temp, decimal comma", QLocale(QLocale::German, QLocale::Germany), 5,
       "3 values   min 20,50   max 21,50   mean 21,00", QRegularExpression("^\\d+,\\d\\d$")},
      {"Bat 2 Temp, decimal point", QLocale(QLocale::English, QLocale::UnitedStates), 5,
       "3 values   min 20.50   max 21.50   mean 21.00", QRegularExpression("^\\d+\\.\\d\\d$")},
      {"Status, no thousands separator", QLocale(QLocale::English, QLocale::UnitedStates), 0,
       "3 values   min 500   max 1023   mean 674.33", QRegularExpression("^\\d+$")},
      {"RSSI, whole numbers", QLocale(QLocale::German, QLocale::Germany), 15,
       "1 value   min 127   max 127   mean 127,00",
       QRegularExpression("^\\d+$")},
      {"Operation Mode, whole numbers", QLocale::c(), 14, "3 values   min 3   max 3   mean 3.00",
       QRegularExpression("^\\d+$")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QLocale::setDefault(c.locale);
    Paste(text);
    QTest::mouseClick(Selector(c.field), Qt::LeftButton);
    EXPECT_EQ(Chart()->SummaryText(), c.summary);
    const QStringList labels = ValueAxisLabels();
    ASSERT_GE(labels.size(), 3) << labels.join(' ').toStdString();
    for (const QString& label : labels) EXPECT_TRUE(c.label.match(label).hasMatch()) << label.toStdString();
    EXPECT_EQ(QSet<QString>(labels.cbegin(), labels.cend()).size(), labels.size()) << labels.join(' ').toStdString();
  }
}

// The same frames give the same axis however the text came to be.
TEST_F(MainWindowTest, TheAxisDependsOnlyOnWhatIsDrawn) {
  const QStringList valueSets[] = {{"2050", "2150", "2100"}, {"2090", "2100", "2110"}, {"2095", "2105", "2100"},
                                   {"0150", "0151", "0149"}};
  for (const QStringList& values : valueSets) {
    SCOPED_TRACE(values.join(' ').toStdString());
    Start(FilePath("no-such-conf.ini"));  // a window that has drawn nothing else yet
    QStringList frames;
    for (const QString& value : values) frames << FrameWithBat2Temp(value);
    Paste(frames.join('\n'));
    const QStringList pasted = ValueAxisLabels();
    ASSERT_FALSE(pasted.isEmpty());

    // After other values, whose axis had other ticks.
    const QString wide = FrameWithBat2Temp("0001") + "\n" + FrameWithBat2Temp("9999");
    for (const QString& other : {wide, FrameWithBat2Temp("-777")}) {
      Paste(other);
      Paste(frames.join('\n'));
      EXPECT_EQ(ValueAxisLabels(), pasted);
    }

    Paste("");
    // Every keystroke draws, through many other axes on the way.
    QTest::keyClicks(InputBox(), frames[0]);
    for (const QString& frame : frames.mid(1)) {
      QTest::keyClick(InputBox(), Qt::Key_Return);
      QTest::keyClicks(InputBox(), frame);
    }
    ASSERT_EQ(InputBox()->toPlainText(), frames.join('\n'));
    EXPECT_EQ(ValueAxisLabels(), pasted);
    QTest::keyClick(InputBox(), Qt::Key_Space);
    EXPECT_EQ(ValueAxisLabels(), pasted);
    QTest::keyClick(InputBox(), Qt::Key_Backspace);
    EXPECT_EQ(ValueAxisLabels(), pasted);
    QTest::mouseClick(Selector(9), Qt::LeftButton);
    QTest::mouseClick(Selector(5), Qt::LeftButton);
    EXPECT_EQ(ValueAxisLabels(), pasted);
  }
}

// Every point, those on the minimum and maximum included, is drawn whole inside the plot, whatever
// the values, huge ones too.
TEST_F(MainWindowTest, EveryPointSitsWholeInsideThePlot) {
  const struct {
    const char* name;
    QStringList bat2Temps;
  } cases[] = {
      {"three frames", {"2050", "2150", "2100"}}, {"a flat line", {"2100", "2100"}},
      {"the widest measurements", {"-999", "9999"}}, {"a flat line of 9e97", {"9E99", "9E99", "9E99", "9E99", "9E99"}},
      {"huge and small", {"9E99", "0001"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList lines;
    for (const QString& value : c.bat2Temps) lines << FrameWithBat2Temp(value);
    Paste(lines.join('\n'));
    ASSERT_EQ(Chart()->RowCount(), c.bat2Temps.size());
    QCoreApplication::sendPostedEvents();
    const QRectF plot = Chart()->chart()->plotArea();
    constexpr double kPointRadius = 3;
    for (int row = 1; row <= Chart()->RowCount(); ++row) {
      const QPointF at = Chart()->chart()->mapToPosition(QPointF(row, Chart()->RowValue(row)));
      EXPECT_TRUE(plot.adjusted(kPointRadius, kPointRadius, -kPointRadius, -kPointRadius).contains(at))
          << "row " << row << " at " << at.x() << "," << at.y();
    }
    // The summary line stays inside the chart, below the plot.
    for (QGraphicsItem* item : Chart()->scene()->items()) {
      auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item);
      if (text == nullptr || text->text() != Chart()->SummaryText()) continue;
      const QRectF summary = text->sceneBoundingRect();
      EXPECT_TRUE(QRectF(Chart()->viewport()->rect()).contains(summary)) << Chart()->SummaryText().toStdString();
      EXPECT_GE(summary.top(), plot.bottom());
    }
  }
}

// A value box shows its whole text, and that text reads as the value: "0.00" where it fits, else
// scientific notation.
TEST_F(MainWindowTest, AValueTooLongForItsBoxIsShownInScientificNotation) {
  const struct {
    const char* name;
    const char* bat2Temp;
    double value;
    const char* text;  // the text when it is the "0.00" one, else nullptr
  } cases[] = {
      {"ordinary", "2100", 21.0, "21.00"},     {"widest ordinary", "9999", 99.99, "99.99"},
      {"negative", "-999", -9.99, "-9.99"},    {"huge", "9E99", 9e97, nullptr},
      {"huge negative", "-9E9", -9e7, nullptr},
  };
  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
    QLocale::setDefault(locale);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name + (" " + locale.name()).toStdString());
      Paste(FrameWithBat2Temp(c.bat2Temp));
      QLineEdit* box = ValueBox(5);
      EXPECT_TRUE(ShowsWholeText(box)) << box->text().toStdString();
      if (c.text != nullptr) {
        EXPECT_EQ(box->text(), QString(c.text).replace('.', locale.decimalPoint()));
      } else {
        bool read = false;
        const double shown = locale.toDouble(box->text(), &read);
        EXPECT_TRUE(read) << box->text().toStdString();
        EXPECT_NEAR(shown / c.value, 1.0, 0.01) << box->text().toStdString();
      }
      EXPECT_EQ(ValueText(1), QString("4.12").replace('.', locale.decimalPoint()));
    }
  }
}

// A caption on the chart frame leaves its top border in view, and emptying the box leaves no grid.
TEST_F(MainWindowTest, TheChartFrameAndAnEmptyPlotLookClean) {
  Paste(FrameWithBat2Temp("2050") + "\n" + FrameWithBat2Temp("2150"));
  auto* frame = Find<QGroupBox>("Frame1");
  ASSERT_EQ(frame->title(), "Bat 2 Temp [C]");
  // The same frame with nothing inside, drawn alone, shows where its top border runs.
  QGroupBox bare(frame->title());
  bare.setFont(frame->font());
  bare.setPalette(frame->palette());
  bare.resize(frame->size());
  const QImage alone = bare.grab().toImage();
  const QImage inWindow = frame->grab().toImage();
  const int middle = alone.width() / 2;
  const QRgb inside = alone.pixel(middle, alone.height() / 2);
  int border = alone.height() / 2;  // up from the middle to the first row that is not the inside
  while (border > 0 && alone.pixel(middle, border) == inside) --border;
  ASSERT_GT(border, 0);
  for (int x = 20; x < alone.width() - 20; ++x) {
    // The same, give or take the rounding of a shade drawn in another place.
    const QRgb want = alone.pixel(x, border);
    const QRgb got = inWindow.pixel(x, border);
    ASSERT_LE(std::max({std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                        std::abs(qBlue(got) - qBlue(want))}),
              2)
        << "x " << x << ", border row " << border;
  }

  Paste("");
  QCoreApplication::sendPostedEvents();
  const QImage empty = Chart()->viewport()->grab().toImage();
  const QRect plot = Chart()->chart()->plotArea().toRect().adjusted(2, 2, -2, -2);
  const QRgb background = empty.pixel(plot.center());
  for (int y = plot.top(); y <= plot.bottom(); ++y) {
    for (int x = plot.left(); x <= plot.right(); ++x) ASSERT_EQ(empty.pixel(x, y), background) << x << "," << y;
  }
}

TEST_F(MainWindowTest, OpeningAFileReplacesTheBoxAndDecodes) {
  const QString path = FilePath("beacon.txt");
  // Not UTF-8: the byte 0xB5 alone. It still loads, as a replacement character.
  // Saved with a byte order mark, which must not count as a character of the first frame.
  WriteFile(path, "\xEF\xBB\xBF" + FrameWithBat2Temp("2100").toLatin1() + "\r\n\xB5 junk\r\n" +
                      FrameWithBat2Temp("2150").toLatin1());
  window_->SetFileChooser([&](MainWindow::FileChoice choice) {
    EXPECT_EQ(choice, MainWindow::FileChoice::OpenText);
    return path;
  });
  Find<QAction>("MenuFileOpen")->trigger();
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
  EXPECT_EQ(InputBox()->document()->blockCount(), 3);
  EXPECT_TRUE(InputBox()->toPlainText().contains(QChar(0xFFFD)));
  EXPECT_EQ(ChartValues(), (std::vector<double>{21.0, 21.5}));
}

// A file dropped anywhere on the window opens, wherever the pointer is; its name is typed nowhere.
TEST_F(MainWindowTest, DroppingAFileAnywhereLoadsIt) {
  const QString path = FilePath("dropped log.txt");
  WriteFile(path, FrameWithBat2Temp("2150").toUtf8() + "\n");
  QMimeData drop;
  drop.setUrls({QUrl::fromLocalFile(path)});
  drop.setText(QUrl::fromLocalFile(path).toString());  // file managers send the name as text too
  for (const char* place : {"Text8", "MSChart1", "Frame1", "Frame2", "Text1_3", "Option1_7", "Label2_4", "Text7",
                            "Command1"}) {
    SCOPED_TRACE(place);
    Paste("old text");
    // The drop reaches the deepest widget under the pointer, as the platform delivers it.
    const QWidget* control = Find<QWidget>(place);
    const QPoint inWindow = control->mapTo(window_.get(), control->rect().center());
    QWidget* target = window_->childAt(inWindow);
    ASSERT_NE(target, nullptr);
    const QPoint where = target->mapFrom(window_.get(), inWindow);
    QDragEnterEvent enter(where, Qt::CopyAction, &drop, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropEvent(where, Qt::CopyAction, &drop, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropEvent);
    EXPECT_EQ(InputBox()->toPlainText(), FrameWithBat2Temp("2150") + "\n");
    EXPECT_EQ(ValueBox(5)->text(), "21.50");
    EXPECT_EQ(Status(), "1 frame, 0 RSSI readings, 0 other lines");
  }
}

TEST_F(MainWindowTest, TabInTheBoxMovesTheFocusAndATabPastedStaysText) {
  QTest::keyClicks(InputBox(), FrameWithBat2Temp("2100"));
  QTest::keyClick(InputBox(), Qt::Key_Tab);
  EXPECT_EQ(InputBox()->toPlainText(), FrameWithBat2Temp("2100"));
  EXPECT_NE(QApplication::focusWidget(), InputBox());
  EXPECT_TRUE(Find<QWidget>("Frame2")->isAncestorOf(QApplication::focusWidget()));  // on to the field rows
  EXPECT_EQ(ValueBox(5)->text(), "21.00");

  InputBox()->setFocus();
  QTest::keyClick(InputBox(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>("Text7"));  // back to the status line
  EXPECT_EQ(InputBox()->toPlainText(), FrameWithBat2Temp("2100"));

  Paste("a\tb");
  EXPECT_EQ(InputBox()->toPlainText(), "a\tb");
}

// The Open and Export dialogs, the real ones, start in the folder of the file chosen last.
TEST_F(MainWindowTest, FileDialogsStartInTheFolderUsedLast) {
  ASSERT_TRUE(QDir().mkpath(FilePath("logs")));
  const QString log = FilePath("logs/beacon.txt");
  WriteFile(log, FrameWithBat2Temp("2100").toUtf8());
  // Answers the next dialog: notes where it started and what it proposed, then picks `pick` or cancels.
  QStringList seen;
  const auto answerNextDialog = [&](const QString& pick) {
    QTimer::singleShot(0, [&seen, pick] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        seen << "no dialog";
        return;
      }
      seen << QDir(dialog->directory()).absolutePath() << QFileInfo(dialog->selectedFiles().value(0)).fileName();
      if (pick.isEmpty()) {
        dialog->reject();
      } else {
        dialog->selectFile(pick);
        static_cast<QDialog*>(dialog)->accept();  // what the Open or Save button does
      }
    });
  };
  answerNextDialog(log);
  Find<QAction>("MenuFileOpen")->trigger();
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0], QDir::currentPath());
  EXPECT_EQ(ValueBox(5)->text(), "21.00");

  answerNextDialog("");
  Find<QAction>("MenuFileExportCsv")->trigger();
  answerNextDialog("");
  Find<QAction>("MenuFileOpen")->trigger();
  const QString logs = QDir(FilePath("logs")).absolutePath();
  EXPECT_EQ(seen.mid(2), (QStringList{logs, "korvatelis_frames.csv", logs, ""}));
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
}

TEST_F(MainWindowTest, AFileThatCannotBeOpenedLeavesTheBoxAlone) {
  Paste(FrameWithBat2Temp("2100"));
  const QString big = FilePath("big.txt");
  {
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(16 * 1024 * 1024 + 1));
  }
  for (const QString& path : {FilePath("missing.txt"), folder_.path(), big}) {
    SCOPED_TRACE(path.toStdString());
    messages_.clear();
    window_->OpenTextFile(path);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].contains(path)) << messages_[0].toStdString();
    EXPECT_EQ(InputBox()->toPlainText(), FrameWithBat2Temp("2100"));
  }
  EXPECT_TRUE(messages_[0].contains("larger than 16 MB"));
}

TEST_F(MainWindowTest, ExportWritesEveryFrameAndKeepsTheOldFileOnFailure) {
  QStringList lines;
  for (int frame = 1; frame <= 120; ++frame) lines << FrameWithBat2Temp(QString("%1").arg(frame, 4, 10, QChar('0')));
  lines << "S1 7F 000000";
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));  // CSV numbers keep '.' all the same
  Paste(lines.join('\n'));

  const QString csv = FilePath("frames.csv");
  window_->SetFileChooser([&](MainWindow::FileChoice) { return csv; });
  Find<QAction>("MenuFileExportCsv")->trigger();
  ASSERT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
  EXPECT_EQ(Status(), "120 frames written to " + csv);
  const QList<QByteArray> rows = ReadFile(csv).split('\n');
  ASSERT_EQ(rows.size(), 1 + 120 + 1);  // header, every frame, and the empty text after the last line end
  EXPECT_TRUE(rows[0].startsWith("frame,line,Status,Bat 1 Volt [V],"));
  EXPECT_EQ(rows[120], "120,120,1F4,4.12,3.98,4.01,20.50,1.20,19.75,15.00,12.00,22.00,1.00,-0.50,3.00,4.50,3");

  const QString rssi = FilePath("rssi.csv");
  window_->SetFileChooser([&](MainWindow::FileChoice choice) {
    EXPECT_EQ(choice, MainWindow::FileChoice::ExportRssi);
    return rssi;
  });
  Find<QAction>("MenuFileExportRssiCsv")->trigger();
  EXPECT_EQ(ReadFile(rssi), "reading,line,RSSI\n1,121,127\n");
  EXPECT_EQ(Status(), "1 RSSI reading written to " + rssi);

  // A target that cannot be replaced: an error, and what was there stays.
  const QString occupied = FilePath("occupied.csv");
  ASSERT_TRUE(QDir().mkpath(occupied + "/inside"));
  window_->SetFileChooser([&](MainWindow::FileChoice) { return occupied; });
  Find<QAction>("MenuFileExportCsv")->trigger();
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].startsWith("Export: Cannot write '" + occupied + "'")) << messages_[0].toStdString();
  EXPECT_TRUE(QFileInfo(occupied + "/inside").isDir());
  EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files), (QStringList{"frames.csv", "rssi.csv"}));
}

TEST_F(MainWindowTest, AnExportThatCannotReplaceTheOldFileKeepsIt) {
  const QString csv = FilePath("frames.csv");
  WriteFile(csv, "old export\n");
  // An immutable file cannot be replaced even by root, so the final rename fails.
  if (QProcess::execute("chattr", {"+i", csv}) != 0) GTEST_SKIP() << "chattr +i is not available here";
  Paste(FrameWithBat2Temp("2100"));
  window_->SetFileChooser([&](MainWindow::FileChoice) { return csv; });
  Find<QAction>("MenuFileExportCsv")->trigger();
  QProcess::execute("chattr", {"-i", csv});
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].startsWith("Export: Cannot write '" + csv + "'")) << messages_[0].toStdString();
  EXPECT_EQ(ReadFile(csv), "old export\n");
  EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files), QStringList{"frames.csv"});  // no temporary left behind
}

// The "S" button with settings from a conf.ini and a fake converter on the PATH that records the
// arguments it was started with.
class ScreenshotTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    UseOnlyConvertersFromBin();
    // A folder name with a blank and shell characters: it must reach the converter untouched.
    shots_ = FilePath("my shots; touch pwned") + "/";
    ASSERT_TRUE(QDir().mkpath(shots_));
  }

  // Adds a line to "bin/nconvert.starts" for each start, then writes the start's arguments, one per
  // line, to "bin/nconvert.args" (all at once, by a rename).
  void InstallArgumentRecorder() {
    InstallConverter(
        "echo started >> \"$0.starts\"\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
        "/bin/mv \"$0.args.tmp\" \"$0.args\"\n");
  }

  // Proves that no converter was started before now: starts one itself and, once that one has left
  // its record, expects its start to be the only one on record.
  void ExpectNoConverterStartedSoFar() {
    ASSERT_NE(StartedProgram::Start(ConverterProgram(), {"sentinel"}), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadFile(FilePath("bin/nconvert.args")) == "sentinel\n"; }, 10000))
        << ReadFile(FilePath("bin/nconvert.args")).toStdString();
    EXPECT_EQ(QString::fromUtf8(ReadFile(FilePath("bin/nconvert.starts"))), "started\n");
  }

  QString ExpectedPng() const { return QFile::decodeName(ConvertedFileName(QFile::encodeName(ExpectedBmp()))); }
  QString ExpectedBmp() const { return QFile::decodeName(ScreenshotFileName(QFile::encodeName(shots_), QDate::currentDate())); }

  QString shots_;
};

TEST_F(ScreenshotTest, SavesTheBmpAndStartsTheConverterWithThePathAsOneArgument) {
  InstallArgumentRecorder();
  StartWithConfig("IMAGE_PATH = " + shots_.toUtf8() + "\n");
  QTest::mouseClick(ScreenshotButton(), Qt::LeftButton);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
  EXPECT_EQ(Status(), ExpectedPng() + " converted and saved");
  EXPECT_TRUE(ScreenshotButton()->isVisible());
  const QImage bmp(ExpectedBmp(), "BMP");
  EXPECT_EQ(bmp.size(), QSize(663, 574));

  const QString recorded = FilePath("bin/nconvert.args");
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(recorded); }, 10000));
  QStringList arguments = QString::fromUtf8(ReadFile(recorded)).split('\n');
  arguments.removeLast();  // after the last line end
  EXPECT_EQ(arguments, (QStringList{"-out", "png", "-transpcolor", "240", "240", "240", "-colors", "256", "-quiet",
                                    "-crop", "1", "95", "659", "445", "-D", ExpectedBmp()}));
  EXPECT_EQ(arguments.last(), ExpectedBmp());
  EXPECT_FALSE(QFile::exists("pwned"));
}

TEST_F(ScreenshotTest, AMissingConverterIsReportedAndTheBmpStays) {
  StartWithConfig("IMAGE_PATH=" + shots_.toUtf8() + "\n");
  QTest::mouseClick(ScreenshotButton(), Qt::LeftButton);
  EXPECT_EQ(messages_, QStringList{"Error: nconvert.exe not found"});
  EXPECT_EQ(messageIcons_, QList<QMessageBox::Icon>{QMessageBox::Information});
  EXPECT_EQ(Status(), ExpectedBmp() + " saved");
  EXPECT_TRUE(QFile::exists(ExpectedBmp()));
  EXPECT_TRUE(ScreenshotButton()->isVisible());
}

TEST_F(ScreenshotTest, AFolderThatDoesNotExistIsReportedAndNothingIsStarted) {
  InstallArgumentRecorder();
  const QString missing = FilePath("no such folder") + "/";
  StartWithConfig("IMAGE_PATH=" + missing.toUtf8() + "\n");
  QTest::mouseClick(ScreenshotButton(), Qt::LeftButton);
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].contains(QFile::decodeName(ScreenshotFileName(QFile::encodeName(missing), QDate::currentDate())))) << messages_[0].toStdString();
  EXPECT_TRUE(messages_[0].contains("does not exist")) << messages_[0].toStdString();
  EXPECT_TRUE(ScreenshotButton()->isVisible());
  EXPECT_TRUE(Status().isEmpty());
  EXPECT_FALSE(QFile::exists(QFile::decodeName(ScreenshotFileName(QFile::encodeName(missing), QDate::currentDate()))));
  ExpectNoConverterStartedSoFar();
}

// The built-in converter on a real capture of the window: every kept pixel is the capture's own
// (or, when the capture holds more colours than a palette, a close one), and only the window's grey
// is transparent.
TEST_F(ScreenshotTest, TheBuiltInConverterKeepsTheCapturedColours) {
  QStringList frames;
  for (int frame = 0; frame < 40; ++frame) frames << FrameWithBat2Temp(QString::number(1500 + (frame * 37) % 900));
  const struct {
    const char* name;
    QString text;
  } cases[] = {{"an empty window", ""}, {"a chart of forty frames", frames.join('\n')}};
  const QRgb grey = qRgb(240, 240, 240);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    StartWithConfig("IMAGE_PATH=" + shots_.toUtf8() + "\npng_converter = builtin\n");
    Paste(c.text);
    const QImage capture = CaptureClientArea(window_->centralWidget()).copy(QRect(1, 95, 659, 445));
    QSet<QRgb> colours;
    for (int y = 0; y < capture.height(); ++y) {
      for (int x = 0; x < capture.width(); ++x) colours.insert(capture.pixel(x, y) | 0xff000000u);
    }
    // 255 colours besides the transparent grey fit a palette exactly; more must stay close.
    const int tolerance = colours.size() <= 256 ? 0 : 16;

    QTest::mouseClick(ScreenshotButton(), Qt::LeftButton);
    ASSERT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
    const QString png = ExpectedPng();
    EXPECT_EQ(Status(), png + " converted and saved");
    EXPECT_FALSE(QFile::exists(ExpectedBmp()));
    const QImage image(png, "PNG");
    ASSERT_EQ(image.size(), QSize(659, 445));
    ASSERT_EQ(image.format(), QImage::Format_Indexed8);
    int transparentEntries = 0;
    for (const QRgb entry : image.colorTable()) {
      if (qAlpha(entry) != 255) {
        ++transparentEntries;
        EXPECT_EQ(entry, qRgba(240, 240, 240, 0));
      }
    }
    EXPECT_EQ(transparentEntries, 1);
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb want = capture.pixel(x, y) | 0xff000000u;
        const QRgb got = image.pixel(x, y);
        if (want == grey) {
          ASSERT_EQ(qAlpha(got), 0) << x << "," << y;
          continue;
        }
        ASSERT_EQ(qAlpha(got), 255) << x << "," << y;
        // The flat colours a person notices at once stay exact in any case.
        if (want == qRgb(255, 255, 255) || want == qRgb(255, 255, 192) || want == qRgb(0, 128, 192)) {
          ASSERT_EQ(got, want) << x << "," << y;
        }
        worst = std::max({worst, std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                          std::abs(qBlue(got) - qBlue(want))});
      }
    }
    EXPECT_LE(worst, tolerance) << colours.size() << " colours";
  }
}

// A folder whose name is not UTF-8 (here "café" in Latin-1) exists; conf.ini names it by its
// bytes, and the screenshot, its PNG and the converter's argument keep exactly those bytes.
TEST_F(ScreenshotTest, AFolderNameThatIsNotUtf8KeepsItsBytes) {
  const QByteArray folder = QFile::encodeName(folder_.path()) + "/caf\xE9/";
  ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
  const QByteArray bmp = ScreenshotFileName(folder, QDate::currentDate());
  const QByteArray png = ConvertedFileName(bmp);
  const auto exists = [](const QByteArray& name) {
    struct stat info {};
    return ::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode);
  };
  for (const bool builtin : {false, true}) {
    SCOPED_TRACE(builtin ? "built-in converter" : "nconvert");
    InstallArgumentRecorder();
    StartWithConfig("IMAGE_PATH = " + folder + (builtin ? "\nPNG_CONVERTER = BUILTIN\n" : "\n"));
    QTest::mouseClick(ScreenshotButton(), Qt::LeftButton);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
    EXPECT_EQ(Status(), QFile::decodeName(png) + " converted and saved");
    if (builtin) {
      EXPECT_TRUE(exists(png));
      EXPECT_FALSE(exists(bmp));
    } else {
      EXPECT_TRUE(exists(bmp));
      const QString recorded = FilePath("bin/nconvert.args");
      ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(recorded); }, 10000));
      EXPECT_TRUE(ReadFile(recorded).endsWith("\n-D\n" + bmp + "\n")) << ReadFile(recorded).toStdString();
      ASSERT_EQ(::unlink(bmp.constData()), 0);
    }
  }
  // QTemporaryDir cannot name what is in a folder whose name is not UTF-8: tidy up here.
  ::unlink(png.constData());
  EXPECT_EQ(::rmdir(folder.constData()), 0);
}

TEST_F(ScreenshotTest, SettingsCanHideTheButton) {
  StartWithConfig("# SCREENSHOT=YES\nscreenshot = no\n");
  EXPECT_FALSE(ScreenshotButton()->isVisible());
}

TEST(ConfigLocation, SettingsFromTheUserFolderApplyAtStartUp) {
  QTemporaryDir user;
  WriteFile(user.filePath("conf.ini"), "screenshot = no\nIMAGE_PATH = /home/ann/Shots/\n");
  QTemporaryDir program;
  MainWindow window(ChooseConfigFile(program.path().toStdString(), user.path().toStdString()));
  window.show();
  EXPECT_FALSE(window.findChild<QPushButton*>("Command1")->isVisible());
  EXPECT_EQ(window.State().Config.ImagePath, "/home/ann/Shots/");
}

TEST(NiceValueScale, RoundTicksAroundTheValuesWhateverTheirSize) {
  constexpr double kLargest = std::numeric_limits<double>::max();
  const struct {
    const char* name;
    double low, high;
    bool whole;
    double min, max, step;  // NaN: not checked
    int decimals;
    bool scientific;
  } cases[] = {
      {"temperatures", 20.5, 21.5, false, 20, 22, 0.5, 2, false},
      {"a flat RSSI", 127, 127, true, 125, 129, 1, 0, false},
      {"status words", 1020, 1025, true, 1018, 1026, 2, 0, false},
      {"hundredths", 4.12, 4.13, false, 4.115, 4.135, 0.005, 3, false},
      {"a flat 9e97", 9e97, 9e97, false, NAN, NAN, NAN, 2, true},
      {"the whole double range", -kLargest, kLargest, false, -kLargest, kLargest, NAN, 0, true},
      {"neighbouring doubles", 1, std::nextafter(1.0, 2.0), false, NAN, NAN, NAN, 15, true},
      {"not a number", NAN, 1, false, -0.5, 1.5, 0.5, 2, false},
      {"the wrong way round", 3, 2, false, -0.5, 1.5, 0.5, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ValueScale scale = NiceValueScale(c.low, c.high, c.whole, c.whole ? 0 : 2);
    ASSERT_TRUE(std::isfinite(scale.min) && std::isfinite(scale.max) && std::isfinite(scale.step));
    ASSERT_LT(scale.min, scale.max);
    EXPECT_GT(scale.step, 0);
    EXPECT_LE(scale.max / scale.step - scale.min / scale.step, 12.5);
    if (std::isfinite(c.low) && c.low <= c.high) {
      EXPECT_LE(scale.min, c.low);
      EXPECT_GE(scale.max, c.high);
    }
    if (!std::isnan(c.min)) {
      EXPECT_NEAR(scale.min, c.min, 1e-9);
    }
    if (!std::isnan(c.max)) {
      EXPECT_NEAR(scale.max, c.max, 1e-9);
    }
    if (!std::isnan(c.step)) {
      EXPECT_NEAR(scale.step, c.step, 1e-12);
    }
    EXPECT_EQ(scale.decimals, c.decimals);
    EXPECT_EQ(scale.scientific, c.scientific);
  }
}

TEST(AnswerWithoutWindow, HelpAndVersionAnswerOtherArgumentsOpenTheWindow) {
  const struct {
    std::vector<std::string_view> arguments;
    std::optional<int> exitCode;
    const char* outputStart;
  } cases[] = {
      {{"--version"}, 0, "korvatelis " KORVATELIS_VERSION "\n"},
      {{"-platform", "offscreen", "--help"}, 0, "Usage: korvatelis [--help | --version]"},
      {{}, std::nullopt, ""},
      {{"-platform", "offscreen"}, std::nullopt, ""},
      {{"--versions"}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "no arguments" : std::string(c.arguments.back()));
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(AnswerWithoutWindow(c.arguments, out, stderr), c.exitCode);
    std::rewind(out);
    std::string written(4096, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), out));
    std::fclose(out);
    EXPECT_TRUE(written.starts_with(c.outputStart)) << written;
    if (!c.exitCode) {
      EXPECT_TRUE(written.empty()) << written;
    }
  }
}

TEST(AnswerWithoutWindow, AnAnswerThatCannotBeWrittenFailsAndSaysWhy) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  const std::vector<std::string_view> arguments = {"--version"};
  EXPECT_EQ(AnswerWithoutWindow(arguments, full, err), 1);
  std::fclose(full);
  std::rewind(err);
  std::string message(512, '\0');
  message.resize(std::fread(message.data(), 1, message.size(), err));
  std::fclose(err);
  EXPECT_EQ(message, "korvatelis: cannot write the answer: No space left on device\n");
}

TEST(MainWindowExit, FileExitEndsTheProgramWithTheInfoWindowOpen) {
  MainWindow window("no-such-conf.ini");
  window.show();
  EXPECT_FALSE(window.windowIcon().isNull());
  window.findChild<QAction*>("MnuInfo")->trigger();
  QWidget* info = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == "Info" && top->isVisible()) info = top;
  }
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->windowTitle(), "Info");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // the main window stays usable
  QAction* exitAction = window.findChild<QAction*>("MenuFileExit");
  ASSERT_NE(exitAction, nullptr);
  QTimer::singleShot(0, exitAction, &QAction::trigger);
  QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });  // the event loop would otherwise run on
  EXPECT_EQ(QApplication::exec(), 0);
}

}  // namespace
}  // namespace korvatelis

int main(int argc, char** argv) { return korvatelis::RunOffscreenTests(argc, argv); }
