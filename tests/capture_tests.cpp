// Screenshot export: file names, the converter's arguments and start, capture of a widget, BMP
// writing and the built-in PNG conversion. Files go to temporary folders; the converter is a fake
// shell script put first on the PATH.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>

#include "capture/converter.h"
#include "capture/file_names.h"
#include "capture/png_conversion.h"
#include "capture/started_program.h"
#include "capture/window_capture.h"
#include "qt_test_support.h"

namespace korvatelis {
namespace {

// The key colour, as the 240 240 240 after -transpcolor in the converter's arguments.
// ExpectConverted requires it to be fully transparent after conversion, and every other colour to
// stay opaque.
const QRgb kKey = qRgb(240, 240, 240);
// The main window's crop and background grey, as its screenshots are trimmed.
const ScreenshotTrim kTrim{QRect(1, 95, 659, 445), QColor(kKey)};

// ---------------------------------------------------------------------------------------------
// File names

TEST(ScreenshotFileNameTest, PutsPathPrefixAndDateDigitsTogether) {
  // ScreenshotFileName glues the path prefix on unchanged, then a fixed stem and the date as day,
  // month and year digits. For example, 2 Jan 2015 gives 02012015. The year is padded to four
  // digits (999 gives 0999) but never cut (12345 stays whole). An invalid date gives eight zeros.
  const struct {
    const char* imagePath;
    QDate date;
    const char* expected;
  } cases[] = {
      {"", QDate(2015, 1, 2), "korvatelis_02012015.bmp"},
      {"", QDate(2014, 3, 13), "korvatelis_13032014.bmp"},
      {"C:\\SHOTS\\", QDate(2015, 1, 2), "C:\\SHOTS\\korvatelis_02012015.bmp"},
      {"/data/bmp/", QDate(2024, 12, 31), "/data/bmp/korvatelis_31122024.bmp"},
      {"/home/ann/My Shots/", QDate(2000, 10, 9), "/home/ann/My Shots/korvatelis_09102000.bmp"},
      {"shots", QDate(2015, 1, 2), "shotskorvatelis_02012015.bmp"},  // no separator is added
      {"", QDate(999, 5, 6), "korvatelis_06050999.bmp"},
      {"", QDate(12345, 1, 1), "korvatelis_010112345.bmp"},
      {"x/", QDate(), "x/korvatelis_00000000.bmp"},
      {"/home/ann/caf\xE9/", QDate(2015, 1, 2), "/home/ann/caf\xE9/korvatelis_02012015.bmp"},  // bytes kept
  };
  // The trace names the prefix and the ISO date, so a failing row can be told apart from rows with
  // the same prefix.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.imagePath) + " " + c.date.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(ScreenshotFileName(c.imagePath, c.date), QByteArray(c.expected));
  }
}

// Only a trailing lower-case ".bmp" is turned into ".png". Anything else gets ".png" appended. So
// "x.bmp.bmp" keeps its first ".bmp", "bmp" without a dot becomes "bmp.png", and the empty name
// becomes ".png".
TEST(ConvertedFileNameTest, ChangesOnlyTheFinalBmpSuffix) {
  const struct {
    const char* bmpName;
    const char* expected;
  } cases[] = {
      {"korvatelis_02012015.bmp", "korvatelis_02012015.png"},
      {"C:\\SHOTS\\korvatelis_02012015.bmp", "C:\\SHOTS\\korvatelis_02012015.png"},
      {"/data/bmp/korvatelis_02012015.bmp", "/data/bmp/korvatelis_02012015.png"},
      {"/data/bmp.bmp/shot.bmp", "/data/bmp.bmp/shot.png"},
      {"/home/ann/My Shots/a b.bmp", "/home/ann/My Shots/a b.png"},
      {"/shots/x.bmp.bmp", "/shots/x.bmp.png"},
      {"/shots/X.BMP", "/shots/X.BMP.png"},  // letter case must match, as the screenshot name is written
      {"/shots/picture", "/shots/picture.png"},
      {"/shots/bmp", "/shots/bmp.png"},
      {".bmp", ".png"},
      {"/caf\xE9/k.bmp", "/caf\xE9/k.png"},
      {"", ".png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bmpName);
    EXPECT_EQ(ConvertedFileName(c.bmpName), QByteArray(c.expected));
  }
}

// ---------------------------------------------------------------------------------------------
// The converter's arguments

QList<QByteArray> FixedOptionsThen(const QByteArray& last) {
  // Every option is fixed except the last argument. The crop numbers are kTrim's x, y, width and
  // height (1, 95, 659, 445). The three 240s are the key colour's channels. The file name always
  // comes last, after "-D", as a single list element.
  return {"-out", "png", "-transpcolor", "240", "240", "240", "-colors", "256",
          "-quiet", "-crop", "1", "95", "659", "445", "-D", last};
}

// The name goes through as one argument byte for byte: spaces, semicolons, quotes and non-UTF-8
// bytes are all kept. A name starting with '-' gets "./" put in front, so the converter cannot
// take it for an option. The empty name stays empty.
TEST(ConverterArgumentsTest, FixedOptionsThenTheBmpAsOneArgument) {
  // ConverterProgram is a bare name with no folder, so Start has to look it up on the PATH. That
  // lookup is how StartConverterTest gets its own script run instead.
  EXPECT_EQ(ConverterProgram(), "nconvert");
  const struct {
    const char* bmpName;
    const char* lastArgument;
  } cases[] = {
      {"korvatelis_02012015.bmp", "korvatelis_02012015.bmp"},
      {"C:\\SHOTS\\korvatelis_02012015.bmp", "C:\\SHOTS\\korvatelis_02012015.bmp"},
      {"/home/ann/My Shots/korvatelis_02012015.bmp", "/home/ann/My Shots/korvatelis_02012015.bmp"},
      {"/tmp/x y; rm -rf ~ \"q\" 'q'.bmp", "/tmp/x y; rm -rf ~ \"q\" 'q'.bmp"},
      {"-quiet", "./-quiet"},  // an ImagePath starting with '-' must not read as an option
      {"-shotskorvatelis_02012015.bmp", "./-shotskorvatelis_02012015.bmp"},
      {"/home/ann/caf\xE9/korvatelis_02012015.bmp", "/home/ann/caf\xE9/korvatelis_02012015.bmp"},  // not UTF-8
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bmpName);
    EXPECT_EQ(ConverterArguments(c.bmpName, kTrim), FixedOptionsThen(c.lastArgument));
  }
}

// ---------------------------------------------------------------------------------------------
// Starting the converter: a fake nconvert first on the PATH

class StartConverterTest : public ::testing::Test {
 protected:
  // PATH is saved here so TearDown can restore it, even after a test has replaced it entirely.
  void SetUp() override {
    ASSERT_TRUE(binFolder_.isValid());
    ASSERT_TRUE(workFolder_.isValid());
    savedPath_ = qgetenv("PATH");
  }
  // Runs whether or not the test's assertions passed, so one test's PATH never leaks into the next
  // test.
  void TearDown() override { qputenv("PATH", savedPath_); }

  // A converter that waits (at most about 20 s) for the test's go-ahead, then writes "released" or
  // "gave-up" and its arguments, one per line, to the record file. Writing to a side name and renaming
  // lets the test never see half a record.
  void InstallFakeConverter() {
    // The script puts both paths inside single quotes. A quote in the folder name would end the
    // quoting early and break the script.
    ASSERT_FALSE(workFolder_.path().contains('\''));
    // The wait loop runs at most 400 times at 0.05 s each, which is the roughly 20 s limit. The %1
    // and %2 markers are filled by arg() with the go and record paths. The printf '%s' is left
    // alone, because arg() only replaces numbered markers.
    const QString script = QStringLiteral(
                               "#!/bin/sh\n"
                               "i=0\n"
                               "while [ ! -e '%1' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
                               "if [ -e '%1' ]; then state=released; else state=gave-up; fi\n"
                               "{ echo \"$state\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '%2.part'\n"
                               "mv '%2.part' '%2'\n")
                               .arg(GoFile(), RecordFile());
    // The file is named exactly as ConverterProgram returns, so the PATH lookup lands on it.
    QFile file(binFolder_.filePath("nconvert"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(script.toUtf8()), script.toUtf8().size());
    file.close();
    // Owner read, write and execute plus read and execute for others. Without an execute bit,
    // Start would be expected to fail, as ProgramThatCannotBeStartedGivesNothing shows.
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                    QFile::ExeOther));
    // The bin folder goes first with the POSIX ':' separator, so it wins over any converter of the
    // same name later on the saved PATH.
    qputenv("PATH", QFile::encodeName(binFolder_.path()) + ':' + savedPath_);
  }

  // The go file lives in the work folder, never in the bin folder, so the bin folder only ever
  // holds the fake.
  QString GoFile() const { return workFolder_.filePath("go"); }
  QString RecordFile() const { return workFolder_.filePath("record"); }

  // Lets the fake converter go on and returns what it recorded; empty when nothing came.
  QStringList ReleaseAndReadRecord() const {
    // Creating the empty go file is the signal the fake's loop polls for.
    QFile go(GoFile());
    EXPECT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    // qWaitFor keeps the event loop running while polling. Its 30 s limit outlasts the fake's own
    // 20 s, so a fake that gave up still gets its "gave-up" record read rather than an empty list.
    if (!QTest::qWaitFor([this] { return QFileInfo::exists(RecordFile()); }, 30000)) return {};
    QFile record(RecordFile());
    if (!record.open(QIODevice::ReadOnly)) return {};
    // Each argument was printed with a trailing newline. The split therefore ends in one empty
    // element, which the next line drops.
    QStringList lines = QString::fromUtf8(record.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }

  // Holds only the fake converter, so a PATH made of this folder alone finds nothing else.
  QTemporaryDir binFolder_;
  // Holds the go file, the record and any marker files a shell might create.
  QTemporaryDir workFolder_;
  // The PATH as it was before the test, restored by TearDown.
  QByteArray savedPath_;
};

// The name hides four shell commands, each of which would create a marker file in the work folder
// if a shell ran the command line. The record must show "released" followed by every argument
// unchanged, and no marker may exist.
TEST_F(StartConverterTest, FileNameArrivesAsOneArgumentAndNoShellRunsIt) {
  InstallFakeConverter();
  const QString dir = workFolder_.path();
  const QString bmpName = dir + "/x y; touch " + dir + "/after; $(touch " + dir + "/substituted) `touch " + dir +
                          "/backticked` | touch " + dir + "/piped/korvatelis_02012015.bmp";
  const QList<QByteArray> arguments = ConverterArguments(QFile::encodeName(bmpName), kTrim);

  // Start gives back an object only when the program was started; nullptr means it was not.
  ASSERT_NE(StartedProgram::Start(ConverterProgram(), arguments), nullptr);
  QStringList expected{"released"};
  for (const QByteArray& argument : arguments) expected << QString::fromUtf8(argument);
  EXPECT_EQ(ReleaseAndReadRecord(), expected);
  // Each marker is checked on its own, so the failure message names which kind of shell syntax
  // ran.
  for (const char* marker : {"after", "substituted", "backticked", "piped"}) {
    EXPECT_FALSE(QFileInfo::exists(workFolder_.filePath(marker))) << marker;
  }
}

TEST_F(StartConverterTest, ReturnsWhileTheConverterIsStillRunning) {
  // The fake waits for a file the test writes only after Start has returned; had the call
  // waited for the program, the fake would have given up first.
  InstallFakeConverter();
  // The caller owns the returned object. The unique_ptr keeps it alive while the spy and HasEnded
  // use it.
  const std::unique_ptr<StartedProgram> converter = StartedProgram::Start(ConverterProgram(), {"-D", "korvatelis_02012015.bmp"});
  ASSERT_NE(converter, nullptr);
  // The fake is still blocked waiting for the go file, so the program cannot have ended yet.
  EXPECT_FALSE(converter->HasEnded());
  // The spy is attached before the release, so an ended signal sent while ReleaseAndReadRecord
  // spins the event loop is still caught.
  QSignalSpy ended(converter.get(), &StartedProgram::ended);
  EXPECT_EQ(ReleaseAndReadRecord(), (QStringList{"released", "-D", "korvatelis_02012015.bmp"}));
  // Once it has ended, the event loop says so.
  ASSERT_TRUE(!ended.isEmpty() || ended.wait(10000));
  EXPECT_TRUE(converter->HasEnded());
}

TEST_F(StartConverterTest, ProgramThatCannotBeStartedGivesNothing) {
  // The PATH now holds only the empty bin folder, so the bare converter name cannot be found.
  qputenv("PATH", QFile::encodeName(binFolder_.path()));  // nothing in it yet
  EXPECT_EQ(StartedProgram::Start(ConverterProgram(), ConverterArguments("korvatelis_02012015.bmp", kTrim)), nullptr);
  // An empty program name and an absolute path to nothing both give nullptr as well.
  EXPECT_EQ(StartedProgram::Start("", {}), nullptr);
  EXPECT_EQ(StartedProgram::Start(QFile::encodeName(workFolder_.filePath("no-such-program")), {}), nullptr);

  // Found on the PATH but not executable, even for root.
  QFile notExecutable(binFolder_.filePath("nconvert"));
  ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
  notExecutable.write("#!/bin/sh\ntouch '" + QFile::encodeName(workFolder_.filePath("ran")) + "'\n");
  notExecutable.close();
  ASSERT_TRUE(notExecutable.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
  EXPECT_EQ(StartedProgram::Start(ConverterProgram(), {}), nullptr);
  // The script would create "ran". Its absence shows the file was never run, even partly.
  EXPECT_FALSE(QFileInfo::exists(workFolder_.filePath("ran")));
}

// ---------------------------------------------------------------------------------------------
// Capturing a widget

QWidget* SolidWidget(const QColor& colour, QWidget* parent = nullptr) {
  // Auto-fill paints the whole widget in the palette's Window colour, giving it one solid colour.
  // A parent takes ownership of the widget; without one, the caller owns it.
  auto* widget = new QWidget(parent);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
  return widget;
}

// A null widget and a widget with zero width both give a null image rather than an empty picture.
TEST(CaptureClientAreaTest, NullOrEmptyWidgetGivesNullImage) {
  EXPECT_TRUE(CaptureClientArea(nullptr).isNull());
  std::unique_ptr<QWidget> empty(SolidWidget(Qt::red));
  empty->setFixedSize(0, 20);
  EXPECT_TRUE(CaptureClientArea(empty.get()).isNull());
}

// The child covers x 10 to 17 and y 5 to 10. The spots test both sides of each edge: (9,5) is the
// parent, (10,5) and (17,10) are the child, (18,10) and (17,11) are the parent again.
TEST(CaptureClientAreaTest, CopiesTheWidgetAndItsChildrenAtLogicalSize) {
  std::unique_ptr<QWidget> area(SolidWidget(QColor(10, 200, 30)));
  area->setFixedSize(40, 30);
  QWidget* child = SolidWidget(QColor(200, 20, 90), area.get());
  child->setGeometry(10, 5, 8, 6);

  // The same checks run before and after showing, so capture works on a widget that was never on
  // screen.
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    if (shown) {
      area->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));
    }
    // The result must be RGB32 at device pixel ratio 1, whatever the screen's scale.
    const QImage image = CaptureClientArea(area.get());
    ASSERT_EQ(image.size(), QSize(40, 30));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.devicePixelRatio(), 1.0);
    const struct {
      int x, y;
      QRgb colour;
    } spots[] = {{0, 0, qRgb(10, 200, 30)},   {39, 29, qRgb(10, 200, 30)}, {9, 5, qRgb(10, 200, 30)},
                 {10, 5, qRgb(200, 20, 90)},  {17, 10, qRgb(200, 20, 90)}, {18, 10, qRgb(10, 200, 30)},
                 {17, 11, qRgb(10, 200, 30)}};
    for (const auto& spot : spots) {
      SCOPED_TRACE(std::to_string(spot.x) + "," + std::to_string(spot.y));
      EXPECT_EQ(image.pixel(spot.x, spot.y), spot.colour);
    }
  }
}

// A single one-pixel yellow column at x 25 must stay exactly one pixel wide at the logical size,
// with blue at 24 and 26. A smoothed downscale of the doubled grab would blur those edges.
TEST(CaptureClientAreaTest, StaysAtLogicalSizeOnAScaledScreen) {
  std::unique_ptr<QWidget> area(SolidWidget(QColor(0, 0, 255)));
  area->setFixedSize(50, 20);
  QWidget* line = SolidWidget(QColor(255, 255, 0), area.get());
  line->setGeometry(25, 0, 1, 20);
  area->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));
  // main() runs the suite at scale 2, so a plain grab has twice as many pixels each way.
  ASSERT_EQ(area->grab().size(), QSize(100, 40)) << "the screen is not scaled; this test would show nothing";

  const QImage image = CaptureClientArea(area.get());
  ASSERT_EQ(image.size(), QSize(50, 20));
  EXPECT_EQ(image.pixel(24, 10), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(25, 10), qRgb(255, 255, 0));
  EXPECT_EQ(image.pixel(26, 10), qRgb(0, 0, 255));
}

// The red marker sits at the central widget's (0,0). If the capture started at the window's top,
// that pixel would be the menu bar's instead.
TEST(CaptureClientAreaTest, CentralWidgetLeavesTheMenuBarOut) {
  QMainWindow window;
  window.menuBar()->addMenu("&File");
  QWidget* central = SolidWidget(QColor(240, 240, 240));
  central->setFixedSize(120, 80);
  QWidget* marker = SolidWidget(QColor(255, 0, 0), central);
  marker->setGeometry(0, 0, 3, 3);
  window.setCentralWidget(central);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Without a visible menu bar of some height, the test could not tell the two cases apart.
  ASSERT_GT(window.menuBar()->height(), 0);

  const QImage image = CaptureClientArea(window.centralWidget());
  ASSERT_EQ(image.size(), QSize(120, 80));
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(3, 3), kKey);
  EXPECT_EQ(image.pixel(119, 79), kKey);
}

// ---------------------------------------------------------------------------------------------
// Writing the BMP

QImage PatternImage(int width, int height) {
  // Each pixel's colour comes from its coordinates. For example, (2,1) gives (80, 60, 60), so a
  // swapped, shifted or flipped row shows up in the comparison.
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 40 % 256, y * 60 % 256, (x + y) * 20 % 256));
  }
  return image;
}

// Both sides are compared as opaque RGB. Rebuilding with qRgb drops whatever alpha the reader
// returns, and the pattern images are RGB32, which is always opaque.
void ExpectBmpWithPixelsOf(const QString& fileName, const QImage& expected) {
  QImageReader reader(fileName);
  EXPECT_EQ(reader.format(), "bmp");  // asked before reading: it names what the content is
  const QImage image = reader.read();
  ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
  ASSERT_EQ(image.size(), expected.size());
  for (int y = 0; y < expected.height(); ++y) {
    for (int x = 0; x < expected.width(); ++x) {
      ASSERT_EQ(qRgb(qRed(image.pixel(x, y)), qGreen(image.pixel(x, y)), qBlue(image.pixel(x, y))),
                expected.pixel(x, y))
          << x << "," << y;
    }
  }
}

// Hidden and system entries are listed too, so a leftover dot-named side file would still make the
// listing differ. Sorting by name keeps the comparison stable.
QStringList FilesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The file is closed when the QFile goes out of scope, so the text is on disk before the caller
// goes on.
void WriteText(const QString& fileName, const QByteArray& text) {
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(text), text.size());
}

// nullopt means success. The folder must then hold just the one file, so no side file from the
// writing is left behind.
TEST(WriteBmpTest, WritesAReadableBmpAndLeavesNothingElse) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString name = folder.filePath("korvatelis_02012015.bmp");
  const QImage image = PatternImage(7, 5);
  EXPECT_EQ(WriteBmp(image, QFile::encodeName(name)), std::nullopt);
  ExpectBmpWithPixelsOf(name, image);
  EXPECT_EQ(FilesIn(folder.path()), QStringList{"korvatelis_02012015.bmp"});
}

// The earlier file is text, not a picture. Reading a valid BMP afterwards shows it was replaced
// rather than appended to.
TEST(WriteBmpTest, ReplacesAnEarlierFileOfTheSameName) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString name = folder.filePath("korvatelis_02012015.bmp");
  WriteText(name, "an earlier capture");
  const QImage image = PatternImage(4, 9);
  EXPECT_EQ(WriteBmp(image, QFile::encodeName(name)), std::nullopt);
  ExpectBmpWithPixelsOf(name, image);
}

// A bare name is relative, so it lands in the current folder. That folder is restored before the
// result is checked, so a failed expectation cannot leave the process in the temporary folder.
TEST(WriteBmpTest, BareNameGoesToTheWorkingFolder) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString saved = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(folder.path()));
  const std::optional<QString> result = WriteBmp(PatternImage(3, 3), ScreenshotFileName("", QDate(2015, 1, 2)));
  ASSERT_TRUE(QDir::setCurrent(saved));
  EXPECT_EQ(result, std::nullopt);
  ExpectBmpWithPixelsOf(folder.filePath("korvatelis_02012015.bmp"), PatternImage(3, 3));
}

// Each failure returns a message naming the file and the reason. For a missing folder, the deepest
// missing parent is named: "missing/deeper", not "missing".
TEST(WriteBmpTest, FailuresSayWhichFileAndWhyAndWriteNothing) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString dir = folder.path();
  ASSERT_TRUE(QDir(dir).mkdir("shots"));
  WriteText(folder.filePath("plain"), "not a folder");
  // A snapshot taken before any call, so the final comparison shows that no case created a file or
  // folder.
  const QStringList before = FilesIn(dir);

  const struct {
    QString fileName;
    QImage image;
    QString expected;
  } cases[] = {
      {dir + "/missing/korvatelis_02012015.bmp", PatternImage(2, 2),
       "Cannot write '" + dir + "/missing/korvatelis_02012015.bmp': the folder '" + dir + "/missing' does not exist"},
      {dir + "/missing/deeper/k.bmp", PatternImage(2, 2),
       "Cannot write '" + dir + "/missing/deeper/k.bmp': the folder '" + dir + "/missing/deeper' does not exist"},
      {dir + "/plain/k.bmp", PatternImage(2, 2),
       "Cannot write '" + dir + "/plain/k.bmp': '" + dir + "/plain' is not a folder"},
      {dir + "/shots", PatternImage(2, 2), "Cannot write '" + dir + "/shots': it is a folder"},
      {dir + "/missing/", PatternImage(2, 2),
       "Cannot write '" + dir + "/missing/': the name ends in a folder, not a file"},
      {dir + "/k.bmp", QImage(), "Cannot write '" + dir + "/k.bmp': there is no picture to write"},
      {"", PatternImage(2, 2), "Cannot write a picture: no file name was given"},
  };
  // QFile::encodeName turns each name into the bytes WriteBmp takes, the same way a real caller
  // would pass them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName.toStdString());
    EXPECT_EQ(WriteBmp(c.image, QFile::encodeName(c.fileName)), c.expected);
  }
  EXPECT_EQ(FilesIn(dir), before);
  // The "shots" case named the folder itself. Nothing may have been written inside it either.
  EXPECT_TRUE(FilesIn(dir + "/shots").isEmpty());
}

// Renaming the finished file into place would put a plain file where a pipe or a device was (as
// root onto /dev/null, that destroys the device): such a name is refused and keeps what it is.
TEST(WriteBmpTest, ANameTakenByAPipeOrADeviceIsLeftAsItIs) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString pipe = folder.filePath("korvatelis_02012015.bmp");
  // A named pipe with owner-only access takes the screenshot's name.
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString linkToDevice = folder.filePath("to-null.bmp");
  // A symbolic link to the device checks that WriteBmp looks at what the name finally points to,
  // not just at the link.
  ASSERT_TRUE(QFile::link("/dev/null", linkToDevice));
  const QStringList before = FilesIn(folder.path());

  for (const QString& name : {pipe, linkToDevice, QStringLiteral("/dev/null")}) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(WriteBmp(PatternImage(2, 2), QFile::encodeName(name)),
              "Cannot write '" + name + "': it is not a regular file (a pipe or a device), so it is left as it is");
  }
  // The pipe must still be a pipe and /dev/null still a character device after all three refusals.
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(pipe).constData(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(FilesIn(folder.path()), before);
}

TEST(WriteBmpTest, ReadOnlyFolderIsPermissionDenied) {
  // Root is not stopped by a missing write bit, so the expected refusal could not happen.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString shots = folder.filePath("shots");
  ASSERT_TRUE(QDir(folder.path()).mkdir("shots"));
  // Read and execute only: the folder can be listed, but no file can be created in it.
  ASSERT_TRUE(QFile::setPermissions(shots, QFile::ReadOwner | QFile::ExeOwner));
  const std::optional<QString> result = WriteBmp(PatternImage(2, 2), QFile::encodeName(shots + "/k.bmp"));
  // Write access is given back before the checks, so a failing expectation cannot leave behind a
  // folder that QTemporaryDir is unable to remove.
  QFile::setPermissions(shots, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(result, "Cannot write '" + shots + "/k.bmp': permission denied (the folder '" + shots + "' is not writable)");
  EXPECT_TRUE(FilesIn(shots).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The built-in conversion

// A capture as the window makes it: 663 x 574, window grey, with spots that show where the crop falls.
struct Spot {
  // Coordinates in the full 663 x 574 capture, not in the cropped PNG.
  int x, y;  // in the capture
  QRgb colour;
};
// kTrim keeps x 1 to 659 and y 95 to 539, so the first four spots mark its corners. The last three
// differ from the key by one in a single channel, so transparency must need an exact match.
const Spot kInsideSpots[] = {
    {1, 95, qRgb(255, 0, 0)},       // first kept pixel
    {659, 539, qRgb(0, 255, 0)},    // last kept pixel
    {659, 95, qRgb(0, 0, 255)},     // top right kept
    {1, 539, qRgb(255, 255, 0)},    // bottom left kept
    {300, 300, qRgb(239, 240, 240)},  // next to the key colour: must stay opaque
    {301, 300, qRgb(240, 240, 241)},
    {302, 300, qRgb(240, 241, 240)},
};
// Any pixel from outside the crop that reached the PNG would show as this colour, so an off-by-one
// crop fails ExpectConverted.
const QRgb kOutsideColour = qRgb(255, 0, 255);  // on every pixel just outside the crop

// The strips leave exactly the crop unpainted. Rows 0 to 94 and 540 to 573 are filled, as are
// column 0 and columns 660 to 662. Only x 1 to 659 and y 95 to 539 keep the grey and the spots.
QImage WindowCapture() {
  QImage image(663, 574, QImage::Format_RGB32);
  image.fill(kKey);
  QPainter painter(&image);
  painter.fillRect(0, 0, 663, 95, QColor(kOutsideColour));  // the input box
  painter.fillRect(0, 0, 1, 574, QColor(kOutsideColour));
  painter.fillRect(660, 0, 3, 574, QColor(kOutsideColour));
  painter.fillRect(0, 540, 663, 34, QColor(kOutsideColour));  // button and status line
  painter.fillRect(100, 200, 50, 40, QColor(0, 128, 192));     // the chart line's colour
  painter.end();
  for (const Spot& spot : kInsideSpots) image.setPixel(spot.x, spot.y, spot.colour);
  return image;
}

// Each test gets its own temporary folder, so file listings start empty.
class ConvertBmpToPngTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

  // Qt's own BMP writer makes the source, so these tests do not depend on WriteBmp, except where a
  // test calls it on purpose.
  QString WriteSource(const QImage& image, const QString& name = "korvatelis_02012015.bmp") {
    const QString fileName = folder_.filePath(name);
    EXPECT_TRUE(image.save(fileName, "BMP"));
    return fileName;
  }

  // A reader error is reported, but a null image is still returned, so the size assertion that
  // follows stops the test.
  static QImage ReadPng(const QString& fileName) {
    QImageReader reader(fileName);
    EXPECT_EQ(reader.format(), "png");  // asked before reading: it names what the content is
    const QImage image = reader.read();
    EXPECT_FALSE(image.isNull()) << reader.errorString().toStdString();
    return image;
  }

  // Every pixel of `png` against the part of `source` at `origin`: the key colour must be fully
  // transparent, every other colour opaque and within `tolerance` per channel.
  static void ExpectConverted(const QImage& png, const QImage& source, QPoint origin, int tolerance) {
    // PNG pixel (x, y) is compared with source pixel (x + 1, y + 95) when the origin is kTrim's
    // corner.
    for (int y = 0; y < png.height(); ++y) {
      for (int x = 0; x < png.width(); ++x) {
        // The source alpha is forced to 255, so the comparison with kKey, which qRgb makes opaque,
        // depends on the colour alone.
        const QRgb want = source.pixel(origin.x() + x, origin.y() + y) | 0xff000000u;
        const QRgb got = png.pixel(x, y);
        if (want == kKey) {
          ASSERT_EQ(qAlpha(got), 0) << x << "," << y;
        } else {
          ASSERT_EQ(qAlpha(got), 255) << x << "," << y;
          ASSERT_LE(std::abs(qRed(got) - qRed(want)), tolerance) << x << "," << y;
          ASSERT_LE(std::abs(qGreen(got) - qGreen(want)), tolerance) << x << "," << y;
          ASSERT_LE(std::abs(qBlue(got) - qBlue(want)), tolerance) << x << "," << y;
        }
      }
    }
  }

  // The PNG must load as an 8-bit palette image. Counting the distinct pixel values also guards
  // against a palette that reports more entries than it uses.
  static void ExpectPaletteOfAtMost256(const QImage& png) {
    EXPECT_EQ(png.format(), QImage::Format_Indexed8);
    EXPECT_LE(png.colorCount(), 256);
    QSet<QRgb> colours;
    for (int y = 0; y < png.height(); ++y) {
      for (int x = 0; x < png.width(); ++x) colours.insert(png.pixel(x, y));
    }
    EXPECT_LE(colours.size(), 256);
  }

  QTemporaryDir folder_;
};

// The 659 x 445 result is kTrim's size. PNG (300,50) is capture (301,145), plain grey, so it must
// be transparent. Each spot moves by -1 and -95; for example, the last kept pixel (659,539)
// becomes (658,444). The BMP is gone, and only the PNG is left.
TEST_F(ConvertBmpToPngTest, CropsMakesTheBackgroundTransparentAndRemovesTheBmp) {
  const QImage capture = WindowCapture();
  const QString bmp = WriteSource(capture);
  ASSERT_EQ(ConvertBmpToPng(QFile::encodeName(bmp), kTrim), std::nullopt);

  EXPECT_FALSE(QFileInfo::exists(bmp));
  EXPECT_EQ(FilesIn(folder_.path()), QStringList{"korvatelis_02012015.png"});
  const QImage png = ReadPng(folder_.filePath("korvatelis_02012015.png"));
  ASSERT_EQ(png.size(), QSize(659, 445));
  EXPECT_EQ(qAlpha(png.pixel(300, 50)), 0);
  EXPECT_EQ(png.pixel(120, 120), qRgb(0, 128, 192));  // capture (121, 215)
  for (const Spot& spot : kInsideSpots) {
    SCOPED_TRACE(std::to_string(spot.x) + "," + std::to_string(spot.y));
    EXPECT_EQ(png.pixel(spot.x - 1, spot.y - 95), spot.colour);
  }
  ExpectConverted(png, capture, QPoint(1, 95), 0);
  ExpectPaletteOfAtMost256(png);
}

// Unlike WriteSource, this runs the whole chain of capture, WriteBmp and ConvertBmpToPng. PNG
// (99,105) is capture (100,200), the block's first pixel. PNG (0,0) is capture (1,95), which is
// grey and so transparent.
TEST_F(ConvertBmpToPngTest, CaptureWrittenByWriteBmpConvertsToo) {
  std::unique_ptr<QWidget> area(SolidWidget(QColor(240, 240, 240)));
  area->setFixedSize(663, 574);
  SolidWidget(QColor(0, 128, 192), area.get())->setGeometry(100, 200, 50, 40);
  const QImage capture = CaptureClientArea(area.get());
  const QString bmp = folder_.filePath("korvatelis_02012015.bmp");
  ASSERT_EQ(WriteBmp(capture, QFile::encodeName(bmp)), std::nullopt);

  ASSERT_EQ(ConvertBmpToPng(QFile::encodeName(bmp), kTrim), std::nullopt);
  EXPECT_FALSE(QFileInfo::exists(bmp));
  const QImage png = ReadPng(QFile::decodeName(ConvertedFileName(QFile::encodeName(bmp))));
  ASSERT_EQ(png.size(), QSize(659, 445));
  EXPECT_EQ(qAlpha(png.pixel(0, 0)), 0);
  EXPECT_EQ(png.pixel(99, 105), qRgb(0, 128, 192));
  ExpectConverted(png, capture, QPoint(1, 95), 0);
}

// The palette holds 256 entries. 255 colours plus the key fill it exactly, while 256 plus the key
// need 257 and must be approximated. Without the key, the fill equals colour 0, so 256 colours
// still fit.
TEST_F(ConvertBmpToPngTest, ColoursThatFitStayExactOthersStayClose) {
  const struct {
    const char* name;
    int distinctColours;  // besides the key colour
    bool withKey;
    int tolerance;
  } cases[] = {
      {"255 and the key fit", 255, true, 0},
      {"256 and the key do not fit", 256, true, 4},
      {"256 without the key fit", 256, false, 0},
      {"a gradient of thousands", 4096, true, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage capture(663, 574, QImage::Format_RGB32);
    capture.fill(c.withKey ? kKey : qRgb(0, 0, 7));  // without the key, the fill is colour 0 of the list
    for (int i = 0; i < c.distinctColours; ++i) {
      // Spread over the kept area; (i, 0, 7) style colours never equal the key.
      const QRgb colour = c.distinctColours <= 256 ? qRgb(i, 0, 7) : qRgb(i % 64 * 4, i / 64 * 4, 133);
      // Colours go 600 to a row, every third row from y 95. Even 4096 colours reach only y 95 + 6
      // × 3 = 113 and x 600, well inside the crop.
      capture.setPixel(1 + i % 600, 95 + i / 600 * 3, colour);
    }
    const QString bmp = WriteSource(capture);
    ASSERT_EQ(ConvertBmpToPng(QFile::encodeName(bmp), kTrim), std::nullopt);
    const QImage png = ReadPng(QFile::decodeName(ConvertedFileName(QFile::encodeName(bmp))));
    ASSERT_EQ(png.size(), QSize(659, 445));
    ExpectConverted(png, capture, QPoint(1, 95), c.tolerance);
    ExpectPaletteOfAtMost256(png);
  }
}

TEST_F(ConvertBmpToPngTest, SmallerPictureIsClippedToWhatIsThere) {
  // The crop is cut down to what the picture has. x runs 1 to 299 and y runs 95 to 199, which
  // gives 299 x 105. The red spot at capture (1,95) becomes PNG (0,0).
  const QImage capture = WindowCapture().copy(0, 0, 300, 200);
  const QString bmp = WriteSource(capture);
  ASSERT_EQ(ConvertBmpToPng(QFile::encodeName(bmp), kTrim), std::nullopt);
  const QImage png = ReadPng(QFile::decodeName(ConvertedFileName(QFile::encodeName(bmp))));
  ASSERT_EQ(png.size(), QSize(299, 105));
  EXPECT_EQ(png.pixel(0, 0), qRgb(255, 0, 0));
  ExpectConverted(png, capture, QPoint(1, 95), 0);
  EXPECT_FALSE(QFileInfo::exists(bmp));
}

// A width of 1 has no column at x 1, and a height of 95 has no row at y 95. In each case the crop
// is empty, so it is an error. Every round writes the same BMP name, and afterwards that BMP must
// be the only file.
TEST_F(ConvertBmpToPngTest, PictureThatMissesTheAreaIsAnErrorAndKeepsTheBmp) {
  const QSize sizes[] = {{1, 574}, {663, 95}, {1, 1}};
  for (const QSize& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    const QString bmp = WriteSource(WindowCapture().copy(QRect(QPoint(0, 0), size)));
    const std::optional<QString> error = ConvertBmpToPng(QFile::encodeName(bmp), kTrim);
    EXPECT_EQ(error, QStringLiteral("Cannot convert '%1': the picture is only %2 x %3 pixels and does not reach the "
                                    "area to keep, which starts at x 1, y 95")
                         .arg(bmp)
                         .arg(size.width())
                         .arg(size.height()));
    EXPECT_EQ(FilesIn(folder_.path()), QStringList{"korvatelis_02012015.bmp"});
  }
}

// For a file that is not a picture, only the start of the message is fixed; the reason after it
// comes from the image reader.
TEST_F(ConvertBmpToPngTest, UnreadableSourceIsAnErrorAndNothingIsWritten) {
  const QString missing = folder_.filePath("korvatelis_02012015.bmp");
  EXPECT_EQ(ConvertBmpToPng(QFile::encodeName(missing), kTrim), "Cannot read '" + missing + "': the file does not exist");
  EXPECT_EQ(ConvertBmpToPng("", kTrim), "Cannot convert a screenshot: no file name was given");
  EXPECT_TRUE(FilesIn(folder_.path()).isEmpty());

  WriteText(missing, "not a picture");
  const std::optional<QString> error = ConvertBmpToPng(QFile::encodeName(missing), kTrim);
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->startsWith("Cannot read '" + missing + "': ")) << error->toStdString();
  EXPECT_EQ(FilesIn(folder_.path()), QStringList{"korvatelis_02012015.bmp"});
}

// The folder is made and checked through raw byte paths. Passing if a file exists at that exact
// path shows the PNG kept the non-UTF-8 byte.
TEST_F(ConvertBmpToPngTest, AFolderNameThatIsNotUtf8KeepsItsBytes) {
  const QByteArray folder = QFile::encodeName(folder_.path()) + "/caf\xE9";
  ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
  const QByteArray bmp = folder + "/korvatelis_02012015.bmp";
  ASSERT_EQ(WriteBmp(WindowCapture(), bmp), std::nullopt);
  ASSERT_EQ(ConvertBmpToPng(bmp, kTrim), std::nullopt);
  struct stat info {};
  EXPECT_EQ(::stat((folder + "/korvatelis_02012015.png").constData(), &info), 0);
  EXPECT_NE(::stat(bmp.constData(), &info), 0);
  // QTemporaryDir cannot name what is in a folder whose name is not UTF-8: tidy up here.
  ::unlink((folder + "/korvatelis_02012015.png").constData());
  // rmdir succeeds only on an empty folder. That shows the conversion left no side file next to
  // the PNG.
  EXPECT_EQ(::rmdir(folder.constData()), 0);
}

// The earlier PNG is text. A 659 x 445 image read back from the same name shows it was replaced.
TEST_F(ConvertBmpToPngTest, ReplacesAnEarlierPng) {
  WriteText(folder_.filePath("korvatelis_02012015.png"), "an earlier conversion");
  const QImage capture = WindowCapture();
  const QString bmp = WriteSource(capture);
  ASSERT_EQ(ConvertBmpToPng(QFile::encodeName(bmp), kTrim), std::nullopt);
  const QImage png = ReadPng(folder_.filePath("korvatelis_02012015.png"));
  ASSERT_EQ(png.size(), QSize(659, 445));
  ExpectConverted(png, capture, QPoint(1, 95), 0);
  EXPECT_EQ(FilesIn(folder_.path()), QStringList{"korvatelis_02012015.png"});
}

// The PNG cannot be written because its name is a folder. The BMP stays, and the folder stays
// empty, so nothing half-written is left inside it either.
TEST_F(ConvertBmpToPngTest, FailedWriteKeepsTheBmpAndLeavesNoPartialFile) {
  ASSERT_TRUE(QDir(folder_.path()).mkdir("korvatelis_02012015.png"));  // the PNG's name is taken by a folder
  const QString bmp = WriteSource(WindowCapture());
  const QString png = folder_.filePath("korvatelis_02012015.png");
  EXPECT_EQ(ConvertBmpToPng(QFile::encodeName(bmp), kTrim), "Cannot write '" + png + "': it is a folder");
  EXPECT_EQ(FilesIn(folder_.path()), (QStringList{"korvatelis_02012015.bmp", "korvatelis_02012015.png"}));
  EXPECT_TRUE(QFileInfo(png).isDir());
  EXPECT_TRUE(FilesIn(png).isEmpty());
}

// The upper-case ".BMP" is not replaced, so ".png" is appended, as ConvertedFileName does.
TEST_F(ConvertBmpToPngTest, NameWithoutBmpSuffixGetsPngAppended) {
  const QImage capture = WindowCapture();
  const QString source = WriteSource(capture, "shot of 2 Jan.BMP");
  ASSERT_EQ(ConvertBmpToPng(QFile::encodeName(source), kTrim), std::nullopt);
  EXPECT_EQ(FilesIn(folder_.path()), QStringList{"shot of 2 Jan.BMP.png"});
  ExpectConverted(ReadPng(folder_.filePath("shot of 2 Jan.BMP.png")), capture, QPoint(1, 95), 0);
}

}  // namespace
}  // namespace korvatelis

// A QT_SCALE_FACTOR already set is kept. At any value other than 2,
// StaysAtLogicalSizeOnAScaledScreen fails its doubled-grab assertion instead of passing without
// showing anything.
int main(int argc, char** argv) {
  // A scaled screen, so that a capture at the screen's scale instead of the logical size shows.
  if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "2");
  // Returns the suite's result as the process exit code.
  return korvatelis::RunOffscreenTests(argc, argv);
}
