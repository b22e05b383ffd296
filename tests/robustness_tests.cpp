// Bad input end to end, where only the whole window shows the outcome: the real main window on Qt's
// offscreen platform fed huge pastes, NUL bytes, invalid UTF-8, a conf.ini that is no file and a
// converter that never ends. Checked by what a person sees: counts, the status line, value boxes, the
// chart, the line marks, the button. What the settings reader and the capture library do with bad
// files alone is proven in their own suites.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractAxis>
#include <QAction>
#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QClipboard>
#include <QGuiApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QValueAxis>
#include <algorithm>
#include <functional>
#include <memory>

#include "capture/file_names.h"
#include "decoder/record_store.h"
#include "decoder/telemetry_text.h"
#include "ui/history_chart.h"
#include "ui/main_window.h"
#include "window_fixture.h"

namespace korvatelis {
namespace {

// A frame line without blanks (59 characters) whose field 5 ("Bat 2 Temp") holds `bat2Temp`.
QByteArray FrameBytes(const QByteArray& bat2Temp) {
  return "0001F4" "0412" "0398" "0401" "2050" + bat2Temp + "1975" "1500" "1200" "2200" "0100" "-050" "0300" "0450" "3";
}

QString Frame(int bat2Temp) { return QString::fromLatin1(FrameBytes(QByteArray::number(bat2Temp).rightJustified(4, '0'))); }

// `count` frame lines, the n-th (from 1) with Bat 2 Temp = n mod 10000, joined with `lineEnd`.
QString NumberedFrames(int count, const QString& lineEnd = "\n") {
  QString text;
  text.reserve(static_cast<qsizetype>(count) * 61);
  for (int frame = 1; frame <= count; ++frame) {
    if (frame > 1) text += lineEnd;
    text += Frame(frame % 10000);
  }
  return text;
}

class BadInputTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    Start(FilePath("no-such-conf.ini"));
  }

  QLineSeries* DrawnSeries() const {
    const QList<QAbstractSeries*> series = Chart()->chart()->series();
    return series.size() == 1 ? qobject_cast<QLineSeries*>(series.front()) : nullptr;
  }
};

TEST_F(BadInputTest, FortyThousandFramesInOnePasteCountPastSixteenBits) {
  ChangeAndWaitForDecode([&] { Paste(NumberedFrames(40000)); });
  EXPECT_EQ(FrameCount(), 40000);
  EXPECT_EQ(Status(), "40000 frames, 0 RSSI readings, 0 other lines; only the first 100 frames are shown");
  // Record 1 in the value boxes, not the last frame or one from a count that wrapped.
  EXPECT_EQ(ValueText(0), "1F4");
  EXPECT_EQ(ValueText(1), "4.12");
  EXPECT_EQ(ValueText(5), "0.01");
  EXPECT_EQ(ValueText(14), "3");
  // The marks reach the last line too, well past line 32,767.
  EXPECT_EQ(MarkedBox()->LineKindOf(32767), LineKind::Frame);
  EXPECT_EQ(MarkedBox()->LineKindOf(39999), LineKind::Frame);
}

TEST_F(BadInputTest, AFiftyMegabytePasteCompletesAndTheBoxStillTakesKeystrokes) {
  // 59 characters and a line end: 60 bytes a line, 50 MB in all.
  constexpr int kLines = 50 * 1024 * 1024 / 60;
  ChangeAndWaitForDecode([&] { Paste(NumberedFrames(kLines)); });
  EXPECT_EQ(FrameCount(), kLines);
  EXPECT_EQ(Status(), QString("%1 frames, 0 RSSI readings, 0 other lines; only the first 100 frames are shown").arg(kLines));
  EXPECT_EQ(ValueText(5), "0.01");

  // A letter typed at the end makes the last line 60 characters long, so it is a frame no more;
  // Backspace makes it one again.
  QTest::keyClick(InputBox(), Qt::Key_End, Qt::ControlModifier);
  ChangeAndWaitForDecode([&] { QTest::keyClick(InputBox(), Qt::Key_X); });
  EXPECT_EQ(FrameCount(), kLines - 1);
  EXPECT_EQ(MarkedBox()->LineKindOf(kLines - 1), LineKind::Other);
  ChangeAndWaitForDecode([&] { QTest::keyClick(InputBox(), Qt::Key_Backspace); });
  EXPECT_EQ(FrameCount(), kLines);
  EXPECT_EQ(MarkedBox()->LineKindOf(kLines - 1), LineKind::Frame);
}

// A line longer than the box holds (a log whose line ends were lost, say) never gets into the box,
// however it comes; the box, the values and the status line say why. A line of exactly that length
// is taken.
TEST_F(BadInputTest, ALineLongerThanTheBoxHoldsIsNotTaken) {
  const int longest = TelemetryInputBox::kLongestLine;
  ASSERT_EQ(longest, 10000);
  const QString full(longest, QChar('7'));
  const QString text = Frame(2100) + "\n" + full + "\n" + Frame(2150);
  const QString tooLong = "a line of %1 characters, longer than the 10000 a line of the box holds";
  const auto cursorAt = [&](int line, QTextCursor::MoveOperation where) {
    QTextCursor cursor(InputBox()->document()->findBlockByNumber(line));
    cursor.movePosition(where);
    InputBox()->setTextCursor(cursor);
  };
  const auto pasteText = [&](const QString& pasted) {
    QGuiApplication::clipboard()->setText(pasted);
    InputBox()->paste();
  };
  const auto dropText = [&](const QString& dropped) {
    QMimeData drop;
    drop.setText(dropped);
    QWidget* target = InputBox()->viewport();
    const QPoint where = target->rect().center();
    QDragEnterEvent enter(where, Qt::CopyAction, &drop, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(where, Qt::CopyAction, &drop, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent dropEvent(where, Qt::CopyAction, &drop, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropEvent);
  };
  // A log whose line ends were lost: frames written with blanks, one after another, 16 MB.
  const QString frameWithBlanks = "0001F4 0412 0398 0401 2050 2100 1975 1500 1200 2200 0100 -050 0300 0450 3 ";
  const QString runTogether = frameWithBlanks.repeated(16 * 1024 * 1024 / frameWithBlanks.size());
  const QString runTogetherFile = FilePath("no line ends.log");
  WriteFile(runTogetherFile, runTogether.toLatin1());

  const struct {
    const char* name;
    std::function<void()> edit;
    QString status;   // the status line afterwards
    QString message;  // the message box, if any
  } cases[] = {
      {"paste of a 5 MB line", [&] { cursorAt(2, QTextCursor::End); pasteText("\n" + QString(5 * 1024 * 1024, QChar('7'))); },
       "Not pasted: it would make " + tooLong.arg(5 * 1024 * 1024), {}},
      {"paste of one character into the full line", [&] { cursorAt(1, QTextCursor::EndOfBlock); pasteText("7"); },
       "Not pasted: it would make " + tooLong.arg(longest + 1), {}},
      {"paste over a selection ending in the full line",
       [&] {
         cursorAt(0, QTextCursor::EndOfBlock);
         QTextCursor cursor = InputBox()->textCursor();
         cursor.setPosition(InputBox()->document()->findBlockByNumber(1).position() + 1, QTextCursor::KeepAnchor);
         InputBox()->setTextCursor(cursor);
         pasteText("ab");
       },
       "Not pasted: it would make " + tooLong.arg(59 + 2 + longest - 1), {}},
      {"drop of a long line", [&] { dropText("\n" + QString(20000, QChar('A')) + "\n"); },
       "Not pasted: it would make " + tooLong.arg(20000), {}},
      {"a letter typed into the full line",
       [&] { cursorAt(1, QTextCursor::StartOfBlock); QTest::keyClick(InputBox(), Qt::Key_7); },
       "Not changed: it would make " + tooLong.arg(longest + 1), {}},
      {"Backspace joining the next line to it",
       [&] { cursorAt(2, QTextCursor::StartOfBlock); QTest::keyClick(InputBox(), Qt::Key_Backspace); },
       "Not changed: it would make " + tooLong.arg(longest + 59), {}},
      {"Delete joining it to the line before",
       [&] { cursorAt(0, QTextCursor::EndOfBlock); QTest::keyClick(InputBox(), Qt::Key_Delete); },
       "Not changed: it would make " + tooLong.arg(59 + longest), {}},
      {"Cut from the context menu joining it to the line before",
       [&] {
         cursorAt(0, QTextCursor::EndOfBlock);
         QTextCursor cursor = InputBox()->textCursor();
         cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
         InputBox()->setTextCursor(cursor);
         InputBox()->cut();
       },
       "Not changed: it would make " + tooLong.arg(59 + longest), {}},
      {"Delete from the context menu joining it to the line after",
       [&] {
         cursorAt(1, QTextCursor::EndOfBlock);
         QTextCursor cursor = InputBox()->textCursor();
         cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
         cursor.removeSelectedText();  // what the menu's Delete does with the box's selection
       },
       "Not changed: it would make " + tooLong.arg(longest + 59), {}},
      {"File > Open of a 16 MB line", [&] { window_->OpenTextFile(runTogetherFile); },
       "2 frames, 0 RSSI readings, 1 other line",
       "Open: Cannot open '" + runTogetherFile + "': it holds " + tooLong.arg(runTogether.size())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Paste(text);
    ASSERT_EQ(Status(), "2 frames, 0 RSSI readings, 1 other line");
    ASSERT_EQ(InputBox()->toPlainText(), text);
    messages_.clear();
    c.edit();
    QCoreApplication::sendPostedEvents();  // a refused paste is reported from the event loop
    EXPECT_EQ(InputBox()->toPlainText(), text);
    EXPECT_FALSE(InputBox()->document()->isRedoAvailable());
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(messages_, c.message.isEmpty() ? QStringList() : QStringList{c.message});
    EXPECT_EQ(Chart()->RowValue(2), 21.5);
  }

  // Short of the limit, the same edits are made.
  Paste(Frame(2100) + "\n" + full.chopped(1));
  QTest::keyClick(InputBox(), Qt::Key_7);
  EXPECT_EQ(InputBox()->document()->lastBlock().text(), full);
  QTest::keyClick(InputBox(), Qt::Key_Return);
  QTest::keyClicks(InputBox(), "S1 7F 000000");
  EXPECT_EQ(Status(), "1 frame, 1 RSSI reading, 1 other line");
}

// Decoding 100,000 frames takes longer than a frame of the screen, and keys held down arrive
// faster than that: the changes waiting when a decode runs are decoded together, once, and what is
// shown then is exactly the decode of the final text.
TEST_F(BadInputTest, ChangesWaitingBehindAHugeTextAreDecodedTogetherAsTheFinalText) {
  ChangeAndWaitForDecode([&] { Paste(NumberedFrames(100000)); });
  QTest::keyClick(InputBox(), Qt::Key_End, Qt::ControlModifier);
  QSignalSpy decoded(window_.get(), &MainWindow::decoded);
  QTest::keyClick(InputBox(), Qt::Key_Return);
  QTest::keyClicks(InputBox(), "S1 7F 000000");  // thirteen keys in all, delivered before the loop runs again
  EXPECT_TRUE(decoded.isEmpty());
  ASSERT_TRUE(decoded.wait(120000));
  QCoreApplication::sendPostedEvents();  // anything still queued would run now
  EXPECT_EQ(decoded.size(), 1);

  // What an independent decode of the box's final text gives.
  RecordStore expected;
  DecodeTelemetryText(expected, InputBox()->toPlainText().replace('\n', "\r\n").toStdString());
  ASSERT_EQ(expected.FrameCount, 100000);
  ASSERT_EQ(expected.RssiCount, 1);
  EXPECT_EQ(FrameCount(), expected.FrameCount);
  EXPECT_EQ(window_->State().Records.RssiCount, expected.RssiCount);
  EXPECT_EQ(Status(), "100000 frames, 1 RSSI reading, 0 other lines; only the first 100 frames are shown");
  EXPECT_EQ(ValueText(15), "127");
  EXPECT_EQ(MarkedBox()->LineKindOf(100000), LineKind::Rssi);
  EXPECT_EQ(Chart()->RowCount(), 100);
  for (int row = 1; row <= 100; ++row) EXPECT_EQ(Chart()->RowValue(row), expected.FrameTable.Value(row, 5)) << row;
}

// The box's undo history would keep every huge text pasted or cleared, so memory grew with every
// round; an edit of more than a megabyte of characters is not undoable and lets the history go.
TEST_F(BadInputTest, HugeEditsLeaveNoUndoHistory) {
  const QString huge = NumberedFrames(20000);  // 1.2 million characters
  const struct {
    const char* name;
    std::function<void()> edit;
    bool undoable;
  } steps[] = {
      {"typing", [&] { QTest::keyClicks(InputBox(), "S1 7F 000000"); }, true},
      {"a small paste", [&] { QGuiApplication::clipboard()->setText("\n" + Frame(2100)); InputBox()->paste(); }, true},
      {"a huge paste", [&] { QGuiApplication::clipboard()->setText(huge); InputBox()->paste(); }, false},
      {"typing after it", [&] { QTest::keyClick(InputBox(), Qt::Key_Return); }, true},
      {"select all and paste again", [&] { InputBox()->selectAll(); InputBox()->paste(); }, false},
      {"select all and delete", [&] { InputBox()->selectAll(); QTest::keyClick(InputBox(), Qt::Key_Delete); }, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    ChangeAndWaitForDecode(step.edit);
    QCoreApplication::sendPostedEvents();  // the history is let go once the edit is complete
    EXPECT_EQ(InputBox()->document()->isUndoAvailable(), step.undoable);
    const QString text = InputBox()->toPlainText();
    if (!step.undoable) {
      QTest::keyClick(InputBox(), Qt::Key_Z, Qt::ControlModifier);
      EXPECT_EQ(InputBox()->toPlainText(), text);
    }
  }
  EXPECT_EQ(InputBox()->toPlainText(), "");
}

TEST_F(BadInputTest, ReplacementCharactersFromInvalidUtf8CountAsCharactersOfAFrame) {
  // 0xFF and a lone 0x80 are never UTF-8; each becomes one U+FFFD, so each line keeps 59 characters.
  const QByteArray frames[] = {
      FrameBytes("21\xFF" "0"),  // field 5 reads "21", then stops at the odd character
      FrameBytes("\x80" "150"),  // nothing before the odd character: 0
      "\xFF" + FrameBytes("2200").mid(1),  // the status word starts with it: 0
  };
  Paste(QString::fromUtf8(frames[0] + "\n" + frames[1] + "\n" + "\xFF\xFE\xFD" + "\n" + frames[2]));
  ASSERT_TRUE(InputBox()->toPlainText().contains(QChar::ReplacementCharacter));
  EXPECT_EQ(FrameCount(), 3);
  EXPECT_EQ(Status(), "3 frames, 0 RSSI readings, 1 other line");
  EXPECT_EQ(ValueText(5), "0.21");
  EXPECT_EQ(Chart()->RowValue(1), 0.21);
  EXPECT_EQ(Chart()->RowValue(2), 0.0);
  EXPECT_EQ(Chart()->RowValue(3), 22.0);
  EXPECT_EQ(window_->State().Records.FrameTable.Value(3, 0), 0.0);
  EXPECT_EQ(MarkedBox()->LineKindOf(2), LineKind::Other);
  EXPECT_EQ(MarkedBox()->LineKindOf(3), LineKind::Frame);
}

TEST_F(BadInputTest, NulCharactersAreCharactersLikeAnyOther) {
  // 59 NULs are 59 characters: a frame, whose fields all read 0. Ten NULs are no RSSI reading.
  Paste(QString::fromUtf8(QByteArray(59, '\0') + "\n" + QByteArray(10, '\0') + "\n" + FrameBytes(QByteArray("21\0" "0", 4))));
  EXPECT_EQ(FrameCount(), 2);
  EXPECT_EQ(window_->State().Records.RssiCount, 0);
  EXPECT_EQ(Status(), "2 frames, 0 RSSI readings, 1 other line");
  EXPECT_EQ(ValueText(0), "0");
  EXPECT_EQ(ValueText(5), "0.00");
  EXPECT_EQ(Chart()->RowValue(2), 0.21);
}

TEST_F(BadInputTest, OpeningAFileWithNulAndFfBytesDecodesWhatIsThere) {
  QByteArray bytes;
  bytes += FrameBytes(QByteArray("21\0\0", 4)) + "\r\n";      // NULs end field 5's number: 0.21
  bytes += QByteArray(300, '\0') + "\r\n";                      // a long line of NULs: nothing
  bytes += QByteArray("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF") + "\n";  // bytes that are never text: nothing
  bytes += FrameBytes("2\xFF" "50") + "\r";                     // 0xFF stops the number after "2": 0.02
  bytes += QByteArray("S1\xFF" "F000000") + "\r\n";             // 10 characters, RSSI digits "\uFFFDF": 0
  const QString path = FilePath("beacon with odd bytes.txt");
  WriteFile(path, bytes);
  window_->SetFileChooser([&](MainWindow::FileChoice) { return path; });
  Find<QAction>("MenuFileOpen")->trigger();

  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
  EXPECT_EQ(FrameCount(), 2);
  EXPECT_EQ(window_->State().Records.RssiCount, 1);
  EXPECT_EQ(Status(), "2 frames, 1 RSSI reading, 2 other lines");
  EXPECT_EQ(ValueText(5), "0.21");
  EXPECT_EQ(ValueText(15), "0");
  EXPECT_EQ(Chart()->RowValue(1), 0.21);
  EXPECT_EQ(Chart()->RowValue(2), 0.02);
  EXPECT_EQ(MarkedBox()->LineKindOf(3), LineKind::Frame);
  EXPECT_EQ(MarkedBox()->LineKindOf(4), LineKind::Rssi);
}

TEST_F(BadInputTest, UnpairedSurrogatesInAPasteCountAsOneCharacterEach) {
  // A high surrogate with no low one after it, and a low one alone, in fields 5 and 6.
  QString frame = Frame(2100);
  frame[23] = QChar(0xD800);  // the second character of field 5
  frame[26] = QChar(0xDC00);  // the first character of field 6
  Paste(frame + "\n" + Frame(2150));
  EXPECT_EQ(FrameCount(), 2);
  EXPECT_EQ(ValueText(5), "0.02");  // "2" then the odd character
  EXPECT_EQ(ValueText(6), "0.00");  // starts with one
  EXPECT_EQ(ValueText(14), "3");
  EXPECT_EQ(Chart()->RowValue(2), 21.5);
}

// The chart draws only what changed since the last decode; whatever was skipped, what is drawn must
// be the rows of the latest decode after every kind of edit.
TEST_F(BadInputTest, TheDrawnChartFollowsEveryEditOfALongText) {
  QLineSeries* series = DrawnSeries();
  ASSERT_NE(series, nullptr);
  auto* valueAxis = qobject_cast<QValueAxis*>(Chart()->chart()->axes(Qt::Vertical).value(0));
  auto* rowAxis = qobject_cast<QCategoryAxis*>(Chart()->chart()->axes(Qt::Horizontal).value(0));
  ASSERT_NE(valueAxis, nullptr);
  ASSERT_NE(rowAxis, nullptr);
  const auto expectDrawnAsRows = [&](const char* step) {
    SCOPED_TRACE(step);
    const QList<QPointF> points = series->points();
    ASSERT_EQ(points.size(), Chart()->RowCount());
    for (int row = 1; row <= Chart()->RowCount(); ++row) {
      EXPECT_EQ(points[row - 1].x(), row);
      EXPECT_EQ(points[row - 1].y(), Chart()->RowValue(row)) << "row " << row;
      EXPECT_GE(Chart()->RowValue(row), valueAxis->min()) << "row " << row;
      EXPECT_LE(Chart()->RowValue(row), valueAxis->max()) << "row " << row;
    }
    EXPECT_EQ(rowAxis->max(), std::max(Chart()->RowCount(), 1) + 0.5);
    if (Chart()->RowCount() > 0) {
      EXPECT_EQ(rowAxis->categoriesLabels().front(), "1");
      EXPECT_EQ(rowAxis->endValue("1"), 1.0);
    }
  };

  Paste(NumberedFrames(1000));
  expectDrawnAsRows("pasted 1000 frames");
  QTest::keyClick(InputBox(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(InputBox(), Qt::Key_X);
  expectDrawnAsRows("typed after the last frame");
  QTest::keyClick(InputBox(), Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(InputBox(), Qt::Key_X);  // the first frame is one no more: every frame moves up
  EXPECT_EQ(Chart()->RowValue(1), 0.02);
  expectDrawnAsRows("typed into the first frame");
  QTest::keyClick(InputBox(), Qt::Key_Backspace);
  expectDrawnAsRows("took it back");
  Paste(Frame(9999) + "\n" + Frame(1));  // a much wider range
  expectDrawnAsRows("two frames far apart");
  Paste(Frame(2100) + "\n" + Frame(2100) + "\n" + Frame(2100));  // a flat line
  expectDrawnAsRows("a flat line");
  QTest::mouseClick(Find<QRadioButton>("Option1_15"), Qt::LeftButton);  // no RSSI readings: no rows
  expectDrawnAsRows("RSSI, none");
  Paste(Frame(2100) + "\nS1 7F 000000\nS1 20 000000");
  QTest::mouseClick(Find<QRadioButton>("Option1_15"), Qt::LeftButton);
  expectDrawnAsRows("RSSI, two");
  Paste("");
  expectDrawnAsRows("empty");
  EXPECT_EQ(series->points().size(), 0);
}

// Files that are no regular file, reached by every way a file gets into the box: File > Open, a
// drop, and Ctrl+V of a file copied in a file manager. Each gets a message naming the file and what
// it is, and the box keeps its text. A pipe that was opened for reading would wait for a writer for
// ever, so this test returning at all shows it was never read.
class NotARegularFileTest : public BadInputTest {
 protected:
  enum class Way { Open, Drop, PasteOfCopiedFile };

  void Deliver(Way way, const QString& path) {
    switch (way) {
      case Way::Open:
        window_->SetFileChooser([&](MainWindow::FileChoice) { return path; });
        Find<QAction>("MenuFileOpen")->trigger();
        break;
      case Way::Drop: {
        QMimeData drop;
        drop.setUrls({QUrl::fromLocalFile(path)});
        QWidget* target = InputBox()->viewport();
        const QPoint where = target->rect().center();
        QDragEnterEvent enter(where, Qt::CopyAction, &drop, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropEvent(where, Qt::CopyAction, &drop, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropEvent);
        break;
      }
      case Way::PasteOfCopiedFile: {
        auto* copied = new QMimeData;
        copied->setUrls({QUrl::fromLocalFile(path)});
        QGuiApplication::clipboard()->setMimeData(copied);
        InputBox()->paste();
        break;
      }
    }
  }
};

TEST_F(NotARegularFileTest, IsRefusedWithAMessageWhicheverWayItComes) {
  const QString pipe = FilePath("beacon.fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const struct {
    QString path;
    QString what;
  } files[] = {
      {pipe, "it is a named pipe, not a regular file"},
      {"/dev/null", "it is a device, not a regular file"},
      {folder_.path(), "it is a folder"},
  };
  const struct {
    Way way;
    const char* name;
  } ways[] = {{Way::Open, "File > Open"}, {Way::Drop, "drop"}, {Way::PasteOfCopiedFile, "paste of a copied file"}};

  Paste(Frame(2100));
  for (const auto& file : files) {
    for (const auto& way : ways) {
      SCOPED_TRACE(file.path.toStdString() + " by " + way.name);
      messages_.clear();
      Deliver(way.way, file.path);
      ASSERT_EQ(messages_.size(), 1);
      EXPECT_EQ(messages_[0], "Open: Cannot open '" + file.path + "': " + file.what);
      EXPECT_EQ(InputBox()->toPlainText(), Frame(2100));
      EXPECT_EQ(ValueText(5), "21.00");
    }
  }
}

TEST_F(NotARegularFileTest, ExportCsvOntoAPipeIsRefusedAndThePipeStays) {
  const QString pipe = FilePath("frames.csv");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  Paste(Frame(2100));
  window_->SetFileChooser([&](MainWindow::FileChoice) { return pipe; });
  Find<QAction>("MenuFileExportCsv")->trigger();
  EXPECT_EQ(messages_, QStringList{"Export: Cannot write '" + pipe +
                                   "': it is not a regular file (a pipe or a device), so it is left as it is"});
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(pipe).constData(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A conf.ini the reader cannot use (here a folder of that name): the window starts as it would
// without one, and says nothing about it.
class BrokenSettingsTest : public WindowFixture {};

TEST_F(BrokenSettingsTest, ASettingsFileThatIsNoFileLeavesTheWindowAtItsDefaults) {
  ASSERT_TRUE(QDir(folder_.path()).mkdir("conf.ini"));
  Start(FilePath("conf.ini"));
  EXPECT_TRUE(ScreenshotButton()->isVisible());
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
}

// The "S" button with a converter that never ends.
class ScreenshotTroubleTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    UseOnlyConvertersFromBin();
  }
  void TearDown() override {
    for (const pid_t pid : StartedConverters()) kill(pid, SIGKILL);
    WindowFixture::TearDown();
  }

  // A fake converter that adds its process id to "bin/nconvert.pids", then sleeps far longer than
  // any test waits.
  void InstallHangingConverter() { InstallConverter("echo $$ >> \"$0.pids\"\nexec /bin/sleep 30\n"); }

  // The process ids of the fake converters started so far, once that many have written theirs.
  QList<pid_t> StartedConverters(qsizetype count = 0) const {
    const QString pidFile = FilePath("bin/nconvert.pids");
    QList<pid_t> pids;
    const auto read = [&] {
      pids.clear();
      QFile file(pidFile);
      if (!file.open(QIODevice::ReadOnly)) return false;
      for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty()) pids << static_cast<pid_t>(line.toInt());
      }
      return pids.size() >= count;
    };
    if (count > 0) {
      EXPECT_TRUE(QTest::qWaitFor(read, 10000)) << "fewer converters started than " << count;
    }
    read();
    return pids;
  }
};

TEST_F(ScreenshotTroubleTest, AConverterThatNeverEndsDoesNotHoldUpTheWindow) {
  InstallHangingConverter();
  ASSERT_TRUE(QDir().mkpath(FilePath("shots")));
  StartWithConfig("IMAGE_PATH=" + FilePath("shots").toUtf8() + "/\n");
  QTest::mouseClick(ScreenshotButton(), Qt::LeftButton);

  // The click has returned; the converter's work is still ahead of it.
  const QString bmp = QFile::decodeName(ScreenshotFileName(QFile::encodeName(FilePath("shots") + "/"), QDate::currentDate()));
  EXPECT_EQ(Status(), QFile::decodeName(ConvertedFileName(QFile::encodeName(bmp))) + " converted and saved");
  EXPECT_TRUE(ScreenshotButton()->isVisible());
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
  EXPECT_TRUE(QFile::exists(bmp));

  const QList<pid_t> started = StartedConverters(1);
  ASSERT_EQ(started.size(), 1);
  EXPECT_EQ(kill(started[0], 0), 0) << "the converter should still be running";

  // The window goes on working while the converter runs.
  QTest::keyClicks(InputBox(), "S1 7F 000000");
  EXPECT_EQ(ValueText(15), "127");
}

TEST_F(ScreenshotTroubleTest, NoSecondConverterForTheSameFileWhileTheFirstRuns) {
  InstallHangingConverter();
  ASSERT_TRUE(QDir().mkpath(FilePath("shots")));
  StartWithConfig("IMAGE_PATH=" + FilePath("shots").toUtf8() + "/\n");
  const QString png =
      QFile::decodeName(ConvertedFileName(ScreenshotFileName(QFile::encodeName(FilePath("shots") + "/"), QDate::currentDate())));
  QTest::mouseClick(ScreenshotButton(), Qt::LeftButton);
  const QList<pid_t> first = StartedConverters(1);
  ASSERT_EQ(first.size(), 1);

  for (int press = 0; press < 10; ++press) {
    QTest::mouseClick(ScreenshotButton(), Qt::LeftButton);
    EXPECT_EQ(Status(), png + " is still being converted; try again when that is done");
    EXPECT_TRUE(ScreenshotButton()->isVisible());
  }
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();

  // Once the converter has ended, the next press starts one again; by then, had any of the ten
  // presses started one, there would be three on record.
  ASSERT_EQ(kill(first[0], SIGKILL), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QTest::mouseClick(ScreenshotButton(), Qt::LeftButton);
    return Status() == png + " converted and saved";
  }, 10000)) << "the window never noticed that the converter had ended";
  const QList<pid_t> started = StartedConverters(2);
  EXPECT_EQ(started.size(), 2);
  EXPECT_EQ(started.value(0), first[0]);
}

}  // namespace
}  // namespace korvatelis

int main(int argc, char** argv) { return korvatelis::RunOffscreenTests(argc, argv); }
