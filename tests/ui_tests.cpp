// Window tests: the real main window on Qt's offscreen platform, driven by keystrokes and clicks,
// checked by what a person sees.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QHelpEvent>
#include <QLineSeries>
#include <QLocale>
#include <QMimeData>
#include <QUrl>
#include <QProcess>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "capture/converter.h"
#include "capture/file_names.h"
#include "capture/started_program.h"
#include "config/config_location.h"
#include "ui/decode_verdict.h"
#include "ui/history_chart.h"
#include "ui/main_window.h"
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

TEST_F(MainWindowTest, ChartReadoutSummarisesTheDrawnValues) {
  Paste(FrameWithBat2Temp("2100") + "\n" + FrameWithBat2Temp("2150") + "\n" + FrameWithBat2Temp("1975"));
  EXPECT_EQ(Chart()->SummaryText(), "3 values   min 19.75   max 21.50   mean 20.75");
  EXPECT_EQ(Chart()->RowDescription(2), "Record 2: 21.5");

  // Resting the pointer on point 2 shows its readout instead of the chart's own tooltip.
  auto* series = qobject_cast<QLineSeries*>(Chart()->chart()->series().value(0));
  ASSERT_NE(series, nullptr);
  const QPoint inside = Chart()->rect().center();
  QHelpEvent restOnPoint(QEvent::ToolTip, inside, Chart()->mapToGlobal(inside));
  emit series->hovered(QPointF(2.02, 21.49), true);
  QApplication::sendEvent(Chart(), &restOnPoint);
  EXPECT_EQ(QToolTip::text(), "Record 2: 21.5");
  emit series->hovered(QPointF(2.02, 21.49), false);
  QHelpEvent restElsewhere(QEvent::ToolTip, inside, Chart()->mapToGlobal(inside));
  QApplication::sendEvent(Chart(), &restElsewhere);
  EXPECT_EQ(QToolTip::text(), "graphical value");
  Paste("");
  EXPECT_EQ(Chart()->SummaryText(), "no values");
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

TEST_F(MainWindowTest, DroppingAFileOnTheBoxLoadsItInsteadOfInsertingItsName) {
  const QString path = FilePath("dropped log.txt");
  WriteFile(path, FrameWithBat2Temp("2150").toUtf8() + "\n");
  Paste("old text");
  QMimeData drop;
  drop.setUrls({QUrl::fromLocalFile(path)});
  drop.setText(QUrl::fromLocalFile(path).toString());  // file managers send the name as text too
  QWidget* target = InputBox()->viewport();
  const QPoint where = target->rect().center();
  QDragEnterEvent enter(where, Qt::CopyAction, &drop, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent dropEvent(where, Qt::CopyAction, &drop, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &dropEvent);
  EXPECT_EQ(InputBox()->toPlainText(), FrameWithBat2Temp("2150") + "\n");
  EXPECT_EQ(ValueBox(5)->text(), "21.50");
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

TEST_F(ScreenshotTest, TheBuiltInConverterWritesATransparentCroppedPng) {
  StartWithConfig("IMAGE_PATH=" + shots_.toUtf8() + "\npng_converter = builtin\n");
  QTest::mouseClick(ScreenshotButton(), Qt::LeftButton);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
  const QString png = ExpectedPng();
  EXPECT_EQ(Status(), png + " converted and saved");
  EXPECT_FALSE(QFile::exists(ExpectedBmp()));
  const QImage image(png, "PNG");
  ASSERT_EQ(image.size(), QSize(659, 445));
  EXPECT_EQ(qAlpha(image.pixel(5, 120)), 0);  // the window's grey between the two frames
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
