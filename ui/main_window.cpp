/*
 * Builds the main window and connects its parts. Each change to the input box runs a decode into
 * module_.Records, which fills the field panel from record 1, selects field kSelectedAfterDecode
 * and redraws the history chart for that field. Text reaches the box from the Open dialog, from a
 * dropped file, from the audio decoder or from the receive window; the audio and receive helpers
 * are made on first use and then kept. The screenshot button writes a BMP and converts it to PNG,
 * either in this process or by a started program that is tracked in runningConverters_ under the
 * BMP's name. Message boxes and file dialogs go through showMessage_ and chooseFile_, which a test
 * can replace.
 */
#include "ui/main_window.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <string>

#include "capture/converter.h"
#include "capture/file_names.h"
#include "capture/safe_save.h"
#include "capture/png_conversion.h"
#include "capture/started_program.h"
#include "capture/window_capture.h"
#include "ui/audio_file_decoding.h"
#include "decoder/field_format.h"
#include "decoder/telemetry_text.h"
#include "ui/decode_verdict.h"
#include "ui/field_panel.h"
#include "ui/history_chart.h"
#include "ui/receive_window.h"
#include "ui/telemetry_input_box.h"
#include "ui/text_files.h"
#include "ui/ui_resources.h"

namespace korvatelis {

namespace {

// The fixed size of the client area in twips; the constructor turns it into pixels with
// TwipsToPixels.
constexpr int kClientWidthTwips = 9945;
constexpr int kClientHeightTwips = 8610;

// Picks a field's table from its catalogue entry: the RSSI table for RssiTable fields, the frame
// table for every other source. `field` must index FieldCatalogue, so callers either check
// IsFieldIndex or loop over 0..kFieldCount-1.
const RecordTable& TableOf(const RecordStore& records, int field) {
  return FieldCatalogue[field].source == FieldSource::RssiTable ? records.RssiTable : records.FrameTable;
}

}  // namespace

MainWindow::MainWindow(const std::filesystem::path& configFile, QWidget* parent)
    : QMainWindow(parent),
      showMessage_([this](QMessageBox::Icon icon, const QString& title, const QString& text) {
        // exec() blocks until OK is pressed, so the message is modal over this window.
        QMessageBox(icon, title, text, QMessageBox::Ok, this).exec();
      }),
      chooseFile_([this](FileChoice choice) {
        const QString textFiles = "Text files (*.txt *.log);;All files (*)";
        const QString csvFiles = "CSV files (*.csv);;All files (*)";
        // Save dialogs propose a default file name inside lastFolder_; an empty lastFolder_ gives
        // the working folder.
        const QDir folder(lastFolder_);
        switch (choice) {
          case FileChoice::OpenText:
            return QFileDialog::getOpenFileName(this, "Open", lastFolder_, textFiles);
          case FileChoice::DecodeAudio:
            return QFileDialog::getOpenFileName(this, "Decode Audio File", lastFolder_, RecordingFileFilter());
          case FileChoice::ExportFrames:
            return QFileDialog::getSaveFileName(this, "Export CSV", folder.filePath("korvatelis_frames.csv"), csvFiles);
          case FileChoice::ExportRssi:
            return QFileDialog::getSaveFileName(this, "Export RSSI CSV", folder.filePath("korvatelis_rssi.csv"),
                                                csvFiles);
        }
        // Reached only for a value outside the four enumerators; an empty text reads as a cancel.
        return QString();
      }) {
  setObjectName("Form1");
  setWindowTitle("Korvatelis CW Telemetry Decoder (QZ0QZ)");
  // Loaded before setWindowIcon, which reads a ':/' resource path.
  EnsureUiResources();
  setWindowIcon(QIcon(":/korvatelis/korvatelis-64.png"));
  // Only the title, system menu and close button: no minimise or maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFont(DialogFont(9.75, true));

  setAcceptDrops(true);
  // The controls must exist before the tab order, the field captions and ApplySettings, which
  // shows or hides screenshotButton_.
  BuildMenu();
  BuildControls();
  SetTabOrder();

  fieldPanel_->InitFieldCaptions();
  ApplySettings(configFile);

  // The client area below the menu bar has a fixed size; the window is that plus the menu bar.
  const QSize client(TwipsToPixels(kClientWidthTwips), TwipsToPixels(kClientHeightTwips));
  centralWidget()->setFixedSize(client);
  // The window's fixed height adds the menu bar's size hint to the client height, so the client
  // area keeps exactly its twip size.
  setFixedSize(client.width(), client.height() + menuBar()->sizeHint().height());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres the window on the primary screen's available area; this step is skipped when there
    // is no screen.
    move(screen->availableGeometry().center() - rect().center());
  }
  inputBox_->setFocus();  // so a person can paste at once
}

MainWindow::~MainWindow() = default;

// Builds the menu bar. Open and Decode Audio ask through ChooseFile, and a cancel (an empty path)
// does nothing. The two exports ask inside ExportCsv. Each action carries an objectName, so it can
// be found by name.
void MainWindow::BuildMenu() {
  QMenu* fileMenu = menuBar()->addMenu("&File");
  fileMenu->setObjectName("MnuFile");
  QAction* openAction = fileMenu->addAction("&Open...");
  openAction->setObjectName("MenuFileOpen");
  openAction->setShortcut(QKeySequence::Open);
  connect(openAction, &QAction::triggered, this, [this] {
    const QString path = ChooseFile(FileChoice::OpenText);
    if (!path.isEmpty()) OpenTextFile(path);
  });
  QAction* decodeAudioAction = fileMenu->addAction("Decode &Audio File...");
  decodeAudioAction->setObjectName("MenuFileDecodeAudio");
  connect(decodeAudioAction, &QAction::triggered, this, [this] {
    const QString path = ChooseFile(FileChoice::DecodeAudio);
    if (!path.isEmpty()) DecodeAudioFile(path);
  });
  QAction* exportAction = fileMenu->addAction("&Export CSV...");
  exportAction->setObjectName("MenuFileExportCsv");
  connect(exportAction, &QAction::triggered, this, [this] { ExportCsv(CsvKind::Frames); });
  QAction* exportRssiAction = fileMenu->addAction("Export &RSSI CSV...");
  exportRssiAction->setObjectName("MenuFileExportRssiCsv");
  connect(exportRssiAction, &QAction::triggered, this, [this] { ExportCsv(CsvKind::Rssi); });
  fileMenu->addSeparator();
  QAction* exitAction = fileMenu->addAction("E&xit");
  exitAction->setObjectName("MenuFileExit");
  connect(exitAction, &QAction::triggered, qApp, &QApplication::quit);

  // "Receive" and "Info" are actions placed directly on the menu bar, not menus.
  QAction* receiveAction = menuBar()->addAction("&Receive");
  receiveAction->setObjectName("MnuReceive");
  connect(receiveAction, &QAction::triggered, this, &MainWindow::ShowReceiveWindow);

  QAction* infoAction = menuBar()->addAction("&Info");
  infoAction->setObjectName("MnuInfo");
  connect(infoAction, &QAction::triggered, this, [this] { aboutWindow_.Show(); });
}

// Places the controls by twip rectangles. Each textChanged of the input box goes to DecodeWhenDue,
// so every edit leads to a decode.
void MainWindow::BuildControls() {
  QWidget* client = BuildClientArea();

  inputBox_ = new TelemetryInputBox(client);
  inputBox_->setObjectName("Text8");
  inputBox_->setGeometry(TwipRect(120, 0, 9735, 1335));
  inputBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  inputBox_->setFont(FixedFont(9));
  // As in any multi-line box of a dialog, Tab moves on; a tab pasted or loaded stays text.
  inputBox_->setTabChangesFocus(true);
  SetBaseColour(inputBox_, kInputBoxColour);
  connect(inputBox_, &QPlainTextEdit::textChanged, this, &MainWindow::DecodeWhenDue);
  // A file dropped on the box follows the same path as a file dropped on the window.
  connect(inputBox_, &TelemetryInputBox::fileDropped, this, &MainWindow::OpenDroppedFile);

  fieldPanel_ = new FieldPanel(client);
  fieldPanel_->setGeometry(TwipRect(120, 1440, 9735, 2055));
  // Switching a selector on, by a click, the keyboard or the decode, selects its field.
  connect(fieldPanel_, &FieldPanel::fieldChosen, this, &MainWindow::SelectField);

  chartFrame_ = new QGroupBox(QString(), client);
  chartFrame_->setObjectName("Frame1");
  chartFrame_->setGeometry(TwipRect(120, 3600, 9735, 4455));

  chart_ = new HistoryChart(chartFrame_);
  chart_->setObjectName("MSChart1");
  chart_->setGeometry(TwipRect(120, 240, 9495, 4095));
  chart_->setToolTip("graphical value");
  chart_->setAcceptDrops(false);  // a file dropped on the chart goes to the window, which opens it

  BuildStatusRow(client);
  // When the box refuses an edit, its reason appears on the status line.
  connect(inputBox_, &TelemetryInputBox::editRefused, statusLine_, &QLineEdit::setText);
}

// Both Window and Button are set to kWindowColour and the background is filled, so a capture shows
// that colour. ConvertScreenshot hands the same colour to the trim.
QWidget* MainWindow::BuildClientArea() {
  auto* client = new QWidget(this);
  client->setObjectName("ClientArea");
  QPalette clientPalette = client->palette();
  clientPalette.setColor(QPalette::Window, kWindowColour);
  clientPalette.setColor(QPalette::Button, kWindowColour);
  client->setPalette(clientPalette);
  client->setAutoFillBackground(true);
  setCentralWidget(client);
  return client;
}

// The status line takes its palette's Button colour as its base and has no frame, so it reads like
// a label beside the "S" button.
void MainWindow::BuildStatusRow(QWidget* client) {
  const QFont smallFont = DialogFont(8.25);
  screenshotButton_ = new QPushButton("S", client);
  screenshotButton_->setObjectName("Command1");
  screenshotButton_->setGeometry(TwipRect(120, 8160, 495, 255));
  screenshotButton_->setFont(smallFont);
  connect(screenshotButton_, &QPushButton::clicked, this, &MainWindow::TakeScreenshot);

  statusLine_ = new QLineEdit(client);
  statusLine_->setObjectName("Text7");
  statusLine_->setGeometry(TwipRect(720, 8160, 6495, 255));
  statusLine_->setFrame(false);
  statusLine_->setFont(smallFont);
  statusLine_->setAcceptDrops(false);  // a dropped file opens, its name is not typed in here
  QPalette statusPalette = statusLine_->palette();
  statusPalette.setColor(QPalette::Base, statusPalette.color(QPalette::Button));
  statusPalette.setColor(QPalette::Text, kStatusTextColour);
  statusLine_->setPalette(statusPalette);
}

// Links each neighbouring pair of the list: n widgets give n-1 setTabOrder calls. The order is
// chart, status line, input box, the field panel's widgets, then the screenshot button.
void MainWindow::SetTabOrder() {
  const QList<QWidget*> order = QList<QWidget*>{chart_, statusLine_, inputBox_} + fieldPanel_->TabOrder() +
                                QList<QWidget*>{screenshotButton_};
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void MainWindow::ApplySettings(const std::filesystem::path& configFile) {
  module_.Config = LoadSettingsFile(configFile);
  // The screenshot button is visible only when the settings ask for it.
  screenshotButton_->setVisible(module_.Config.ShowScreenshotButton);
}

void MainWindow::DecodeWhenDue() {
  if (decodeQueued_) return;  // the decode already queued will read the text as it is by then
  // characterCount includes the document's final paragraph separator. A box of 999,999 characters
  // counts 1,000,000 and is decoded at once; one of 1,000,000 characters counts 1,000,001 and is
  // queued.
  if (inputBox_->document()->characterCount() <= kLongestTextDecodedAtOnce) {
    DecodeAndShow();
    return;
  }
  // Queued behind the input already waiting (keys held down arrive faster than such a text decodes)
  // and ahead of the repaint, which Qt queues at low priority: the changes waiting are taken
  // together, and what is painted is always the decode of the text shown.
  decodeQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The flag is cleared before the decode runs, so any change that arrives from this point
        // on queues a fresh decode instead of being dropped.
        decodeQueued_ = false;
        DecodeAndShow();
      },
      Qt::QueuedConnection);
}

// Decodes the whole box into module_.Records. The callback marks the kind of each line in the box,
// in order. Non-empty lines of kind Other are counted for the verdict, so blank lines never count
// as unrecognised.
void MainWindow::DecodeAndShow() {
  int otherLines = 0;
  DecodeTelemetryText(module_.Records, inputBox_->TextForDecoder(),
                      [&](std::size_t, const NormalisedLine& line, LineKind kind) {
                        inputBox_->MarkNextLine(kind);
                        if (kind == LineKind::Other && line.Length() > 0) ++otherLines;
                      });
  // Ends the run of MarkNextLine calls; it must come after the last line has been marked.
  inputBox_->FinishLineMarks();
  statusLine_->setText(DecodeVerdict(module_.Records.FrameCount, module_.Records.RssiCount, otherLines));

  // Record 1 is shown even when nothing decoded; ShowRecord reads whatever the tables hold.
  ShowRecord(1);
  SelectField(kSelectedAfterDecode);
  emit decoded();
}

void MainWindow::ShowRecord(int record) {
  // The decimal separator of the default locale, passed as UTF-8 to FormatFieldValue. The raw
  // value is passed alongside the text.
  const std::string separator = QLocale().decimalPoint().toStdString();
  for (int field = 0; field < kFieldCount; ++field) {
    const double value = TableOf(module_.Records, field).Value(record, field);
    fieldPanel_->SetValueText(field, QString::fromStdString(FormatFieldValue(field, value, separator)), value);
  }
}

void MainWindow::SelectField(int field) {
  // An index outside the catalogue changes nothing; otherwise the panel is updated first, then the
  // chart.
  if (!IsFieldIndex(field)) return;
  fieldPanel_->ShowSelected(field);
  ShowFieldChart(field);
}

// The value count comes from the table that the field's source names. Decimals are set before the
// rows are filled, since Redraw reads them. Each row's label is its record number.
void MainWindow::ShowFieldChart(int field) {
  if (!IsFieldIndex(field)) return;
  chartFrame_->setTitle(fieldPanel_->ChartCaption(field));

  const RecordTable& table = TableOf(module_.Records, field);
  const bool fromRssi = FieldCatalogue[field].source == FieldSource::RssiTable;
  const int count = fromRssi ? module_.Records.RssiCount : module_.Records.FrameCount;
  // Only records 1..100 exist, however many lines the decode counted.
  chart_->SetValueDecimals(FieldCatalogue[field].format == DisplayFormat::TwoDecimals ? 2 : 0);
  chart_->SetRowCount(WalkableRecords(count));
  for (int row = 1; row <= chart_->RowCount(); ++row) {
    chart_->SetRowValue(row, table.Value(row, field));
    chart_->SetRowLabel(row, QString::number(row));
  }
  // One redraw after the loop; the SetRow calls only change the chart's model.
  chart_->Redraw();
}

void MainWindow::TakeScreenshot() {
  // The bytes of conf.ini's path, which need not be UTF-8 (a folder "caf\xE9"), reach the system as they are.
  const QByteArray bmpName = ScreenshotFileName(QByteArray::fromStdString(module_.Config.ImagePath), QDate::currentDate());
  // The converter still reads (and then deletes) that file: a new one written under its name would
  // be cut short or lost, and converters that never end would pile up.
  if (runningConverters_.contains(bmpName)) {
    // Nothing is written and the user is told to wait, so the running converter keeps its input.
    statusLine_->setText(QFile::decodeName(ConvertedFileName(bmpName)) + " is still being converted; try again when that is done");
    return;
  }
  screenshotButton_->hide();  // the button has no place in the picture
  const QImage picture = CaptureClientArea(centralWidget());
  // WriteBmp returns an error text on failure. Conversion starts only after a successful write.
  if (const std::optional<QString> error = WriteBmp(picture, bmpName)) {
    showMessage_(QMessageBox::Warning, "Error", *error);
  } else {
    statusLine_->setText(QFile::decodeName(bmpName) + " saved");
    ConvertScreenshot(bmpName);
  }
  // The button is shown again whether the write succeeded or failed.
  screenshotButton_->show();
}

// The trim pairs the crop rectangle with the window colour. Builtin converts in this process and
// reports when it is done. Otherwise an external program is started and watched; if it cannot
// start, the user gets a message.
void MainWindow::ConvertScreenshot(const QByteArray& bmpName) {
  const ScreenshotTrim trim{kScreenshotCrop, kWindowColour};
  if (module_.Config.Converter == PngConverter::Builtin) {
    if (const std::optional<QString> error = ConvertBmpToPng(bmpName, trim)) {
      showMessage_(QMessageBox::Warning, "Error", *error);
    } else {
      statusLine_->setText(QFile::decodeName(ConvertedFileName(bmpName)) + " converted and saved");
    }
  } else if (std::unique_ptr<StartedProgram> converter =
                 StartedProgram::Start(ConverterProgram(), ConverterArguments(bmpName, trim))) {
    // Started, not finished: the PNG appears when the converter is done.
    statusLine_->setText(QFile::decodeName(ConvertedFileName(bmpName)) + " converted and saved");
    // Kept by BMP name, so TakeScreenshot refuses that name while this converter runs.
    WatchConverter(bmpName, std::move(converter));
  } else {
    showMessage_(QMessageBox::Information, "Error", "nconvert.exe not found");
  }
}

QString MainWindow::ChooseFile(FileChoice choice) {
  const QString path = chooseFile_(choice);
  // Only a chosen file moves lastFolder_; a cancel leaves it unchanged.
  if (!path.isEmpty()) lastFolder_ = QFileInfo(path).absolutePath();
  return path;
}

void MainWindow::WatchConverter(const QByteArray& bmpName, std::unique_ptr<StartedProgram> converter) {
  // A converter that has already ended is not recorded; the unique_ptr destroys it on return.
  if (converter->HasEnded()) return;
  // The lambda holds its own copy of bmpName. The find guard covers an `ended` signal for which no
  // entry exists.
  connect(converter.get(), &StartedProgram::ended, this, [this, bmpName] {
    const auto running = runningConverters_.find(bmpName);
    if (running == runningConverters_.end()) return;
    // release() takes the object out of the map so erase does not destroy it; deleteLater destroys
    // it once the handler has returned.
    running->second.release()->deleteLater();  // it is sending the signal being handled
    runningConverters_.erase(running);
  });
  runningConverters_[bmpName] = std::move(converter);
}

void MainWindow::OpenTextFile(const QString& path) {
  // A load error gets a message, and the box is left as it was.
  const LoadedText loaded = LoadTextFile(path);
  if (!loaded.error.isEmpty()) {
    showMessage_(QMessageBox::Warning, "Open", loaded.error);
    return;
  }
  // One line longer than kLongestLine refuses the whole file, before the box is touched.
  if (const qsizetype longest = TelemetryInputBox::LongestLineIn(loaded.text); longest > TelemetryInputBox::kLongestLine) {
    showMessage_(QMessageBox::Warning, "Open",
                 QStringLiteral("Cannot open %1: it holds ").arg(QuotedFileName(path)) + TelemetryInputBox::LineTooLong(longest));
    return;
  }
  // setPlainText emits textChanged, which starts the decode.
  inputBox_->setPlainText(loaded.text);
}

void MainWindow::ExportCsv(CsvKind kind) {
  const QString path = ChooseFile(kind == CsvKind::Frames ? FileChoice::ExportFrames : FileChoice::ExportRssi);
  if (path.isEmpty()) return;
  long long rows = 0;
  // The export reads the box's lines, not module_.Records. `rows` receives the number of rows
  // written.
  if (const std::optional<QString> error = ExportCsvFile(path, kind, inputBox_->Lines(), &rows)) {
    showMessage_(QMessageBox::Warning, "Export", *error);
    return;
  }
  // Singular for exactly one row, for example "1 frame written to …"; plural otherwise, "0 frames"
  // included.
  const QString what = kind == CsvKind::Frames ? (rows == 1 ? "frame" : "frames")
                                                : (rows == 1 ? "RSSI reading" : "RSSI readings");
  statusLine_->setText(QStringLiteral("%1 %2 written to %3").arg(rows).arg(what, path));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Only a drag that carries a local file is accepted; any other drag is ignored and cannot be
  // dropped here.
  if (!DroppedLocalFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QString path = DroppedLocalFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  OpenDroppedFile(path);
}

void MainWindow::OpenDroppedFile(const QString& path) {
  if (LooksLikeRecording(path)) {
    DecodeAudioFile(path);
  } else {
    OpenTextFile(path);
  }
}

// Created once with this window as its parent. The connection to AppendLines is made only then, so
// frames are never appended twice.
ReceiveWindow* MainWindow::ShowReceiveWindow() {
  if (receiveWindow_ == nullptr) {
    receiveWindow_ = new ReceiveWindow(this);
    connect(receiveWindow_, &ReceiveWindow::framesReceived, inputBox_, &TelemetryInputBox::AppendLines);
  }
  receiveWindow_->show();
  // Clears only the minimised bit, so a maximised window stays maximised.
  receiveWindow_->setWindowState(receiveWindow_->windowState() & ~Qt::WindowMinimized);
  receiveWindow_->raise();
  receiveWindow_->activateWindow();
  return receiveWindow_;
}

void MainWindow::DecodeAudioFile(const QString& path) {
  // Made once, with its two connections, on first use. Decoded lines are appended together with
  // the positions of their uncertain characters.
  if (audioDecoding_ == nullptr) {
    audioDecoding_ = new AudioFileDecoding(this);
    connect(audioDecoding_, &AudioFileDecoding::decoded, this,
            [this](const QStringList& lines, const QList<QList<int>>& uncertain) {
              inputBox_->AppendLines(lines, uncertain);
            });
    connect(audioDecoding_, &AudioFileDecoding::failed, this,
            [this](const QString& message) { showMessage_(QMessageBox::Warning, "Decode Audio File", message); });
  }
  // Start returns false while a recording is still being decoded; the new file is then refused
  // with a message.
  if (!audioDecoding_->Start(path)) {
    showMessage_(QMessageBox::Information, "Decode Audio File", "A recording is being decoded already.");
  }
}

}  // namespace korvatelis
