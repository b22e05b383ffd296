#include "main_window.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "audio_file_decoding.h"
#include "history_chart.h"
#include "window_style.h"
#include "telemetry_input_box.h"
#include "text_files.h"
#include "ui_resources.h"

namespace korvatelis {

namespace {

constexpr int kClientWidthTwips = 9945;
constexpr int kClientHeightTwips = 8610;

// Where the field rows sit inside the "Telemetry" frame: three columns, rows 240 twips apart.
struct FieldRowPlace {
  int selectorLeft;
  int valueLeft;
  int unitLeft;
  int top;
};

FieldRowPlace FieldRowPlaceOf(int field) {
  const int column = field < 6 ? 0 : (field < 12 ? 1 : 2);
  static constexpr int kFirstField[] = {0, 6, 12};
  static constexpr int kSelectorLeft[] = {120, 3360, 6600};
  static constexpr int kValueLeft[] = {2040, 5280, 8520};
  static constexpr int kUnitLeft[] = {2760, 6000, 9240};
  const int row = field - kFirstField[column];
  // Field 0's value box is wider, so its unit label moves right.
  const int unitLeft = field == 0 ? 3000 : kUnitLeft[column];
  return {kSelectorLeft[column], kValueLeft[column], unitLeft, 360 + 240 * row};
}

// A field selector reacts to a click anywhere on its row area, not only on its circle and caption,
// which is what a person aiming at a short caption such as "RSSI" expects.
class FieldSelector : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};

}  // namespace

MainWindow::MainWindow(const std::filesystem::path& configFile, QWidget* parent)
    : QMainWindow(parent),
      showMessage_([this](QMessageBox::Icon icon, const QString& title, const QString& text) {
        QMessageBox(icon, title, text, QMessageBox::Ok, this).exec();
      }),
      chooseFile_([this](FileChoice choice) {
        const QString textFiles = "Text files (*.txt *.log);;All files (*)";
        const QString csvFiles = "CSV files (*.csv);;All files (*)";
        switch (choice) {
          case FileChoice::OpenText:
            return QFileDialog::getOpenFileName(this, "Open", QString(), textFiles);
          case FileChoice::DecodeAudio:
            return QFileDialog::getOpenFileName(this, "Decode Audio File", QString(), RecordingFileFilter());
          case FileChoice::ExportFrames:
            return QFileDialog::getSaveFileName(this, "Export CSV", "korvatelis_frames.csv", csvFiles);
          case FileChoice::ExportRssi:
            return QFileDialog::getSaveFileName(this, "Export RSSI CSV", "korvatelis_rssi.csv", csvFiles);
        }
        return QString();
      }) {
  setObjectName("Form1");
  setWindowTitle("Korvatelis CW Telemetry Decoder (QZ0QZ)");
  EnsureUiResources();
  setWindowIcon(QIcon(":/korvatelis/korvatelis-64.png"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFont(DialogFont(9.75, true));

  setAcceptDrops(true);
  BuildMenu();
  BuildControls();
  SetTabOrder();

  InitFieldCaptions();
  ApplySettings(configFile);

  // The client area below the menu bar has a fixed size; the window is that plus the menu bar.
  const QSize client(TwipsToPixels(kClientWidthTwips), TwipsToPixels(kClientHeightTwips));
  centralWidget()->setFixedSize(client);
  setFixedSize(client.width(), client.height() + menuBar()->sizeHint().height());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  inputBox_->setFocus();  // so a person can paste at once
}

void MainWindow::BuildMenu() {
  QMenu* fileMenu = menuBar()->addMenu("&File");
  fileMenu->setObjectName("MnuFile");
  QAction* openAction = fileMenu->addAction("&Open...");
  openAction->setObjectName("MenuFileOpen");
  openAction->setShortcut(QKeySequence::Open);
  connect(openAction, &QAction::triggered, this, [this] {
    const QString path = chooseFile_(FileChoice::OpenText);
    if (!path.isEmpty()) OpenTextFile(path);
  });
  QAction* decodeAudioAction = fileMenu->addAction("Decode &Audio File...");
  decodeAudioAction->setObjectName("MenuFileDecodeAudio");
  connect(decodeAudioAction, &QAction::triggered, this, [this] {
    const QString path = chooseFile_(FileChoice::DecodeAudio);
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

  QAction* infoAction = menuBar()->addAction("&Info");
  infoAction->setObjectName("MnuInfo");
  connect(infoAction, &QAction::triggered, this, [this] { aboutWindow_.Show(); });
}

void MainWindow::BuildControls() {
  auto* client = new QWidget(this);
  client->setObjectName("ClientArea");
  // The classic button-face grey: the screenshot converter makes exactly this colour transparent.
  QPalette clientPalette = client->palette();
  clientPalette.setColor(QPalette::Window, kWindowColour);
  clientPalette.setColor(QPalette::Button, kWindowColour);
  client->setPalette(clientPalette);
  client->setAutoFillBackground(true);
  setCentralWidget(client);
  const QFont smallFont = DialogFont(8.25);

  inputBox_ = new TelemetryInputBox(client);
  inputBox_->setObjectName("Text8");
  inputBox_->setGeometry(TwipRect(120, 0, 9735, 1335));
  inputBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  inputBox_->setFont(FixedFont(9));
  SetBaseColour(inputBox_, kInputBoxColour);
  connect(inputBox_, &QPlainTextEdit::textChanged, this, &MainWindow::DecodeAndShow);
  connect(inputBox_, &TelemetryInputBox::fileDropped, this, &MainWindow::OpenDroppedFile);

  telemetryFrame_ = new QGroupBox("Telemetry", client);
  telemetryFrame_->setObjectName("Frame2");
  telemetryFrame_->setGeometry(TwipRect(120, 1440, 9735, 2055));
  telemetryFrame_->setFont(DialogFont(8.25, true));

  for (int field = 0; field < kFieldCount; ++field) {
    const FieldRowPlace place = FieldRowPlaceOf(field);
    const QString index = QString::number(field);

    auto* selector = new FieldSelector(telemetryFrame_);
    selector->setObjectName("Option1_" + index);
    selector->setGeometry(TwipRect(place.selectorLeft, place.top, 1815, 255));
    selector->setFont(smallFont);
    // Switching a selector on, by a click, the keyboard or the decode, selects its field.
    connect(selector, &QRadioButton::toggled, this, [this, field](bool on) {
      if (on) SelectField(field);
    });
    selectors_[field] = selector;

    auto* valueBox = new QLineEdit(telemetryFrame_);
    valueBox->setObjectName("Text1_" + index);
    valueBox->setGeometry(TwipRect(place.valueLeft, place.top, field == 0 ? 855 : 615, 285));
    valueBox->setFont(smallFont);
    valueBox->setReadOnly(true);
    valueBox->setAlignment(Qt::AlignLeft);
    valueBox->setTextMargins(0, 0, 0, 0);
    SetBaseColour(valueBox, kPlainBoxColour);
    valueBoxes_[field] = valueBox;

    auto* unitLabel = new QLabel(telemetryFrame_);
    unitLabel->setObjectName("Label2_" + index);
    unitLabel->setGeometry(TwipRect(place.unitLeft, place.top, field == 0 ? 135 : 375, 255));
    unitLabel->setFont(smallFont);
    unitLabels_[field] = unitLabel;
  }

  chartFrame_ = new QGroupBox(QString(), client);
  chartFrame_->setObjectName("Frame1");
  chartFrame_->setGeometry(TwipRect(120, 3600, 9735, 4455));

  chart_ = new HistoryChart(chartFrame_);
  chart_->setObjectName("MSChart1");
  chart_->setGeometry(TwipRect(120, 240, 9495, 4095));
  chart_->setToolTip("graphical value");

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
  QPalette statusPalette = statusLine_->palette();
  statusPalette.setColor(QPalette::Base, statusPalette.color(QPalette::Button));
  statusPalette.setColor(QPalette::Text, kStatusTextColour);
  statusLine_->setPalette(statusPalette);
}

void MainWindow::OpenTextFile(const QString& path) {
  const LoadedText loaded = LoadTextFile(path);
  if (!loaded.error.isEmpty()) {
    showMessage_(QMessageBox::Warning, "Open", loaded.error);
    return;
  }
  inputBox_->ReplaceText(loaded.text);
}

void MainWindow::ExportCsv(CsvKind kind) {
  const QString path = chooseFile_(kind == CsvKind::Frames ? FileChoice::ExportFrames : FileChoice::ExportRssi);
  if (path.isEmpty()) return;
  if (const std::optional<QString> error = ExportCsvFile(path, kind, *inputBox_->document())) {
    showMessage_(QMessageBox::Warning, "Export", *error);
  }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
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

void MainWindow::DecodeAudioFile(const QString& path) {
  if (audioDecoding_ == nullptr) {
    audioDecoding_ = new AudioFileDecoding(this);
    connect(audioDecoding_, &AudioFileDecoding::decoded, this, [this](const QStringList& lines) { AppendLines(lines); });
    connect(audioDecoding_, &AudioFileDecoding::failed, this,
            [this](const QString& message) { showMessage_(QMessageBox::Warning, "Decode Audio File", message); });
  }
  if (!audioDecoding_->Start(path)) {
    showMessage_(QMessageBox::Information, "Decode Audio File", "A recording is being decoded already.");
  }
}

void MainWindow::AppendLines(const QStringList& lines) {
  if (lines.isEmpty()) return;
  // One edit, so the box decodes once; a box that ends in a line of its own gets a new line first.
  QTextCursor cursor(inputBox_->document());
  cursor.movePosition(QTextCursor::End);
  const bool startNewLine = !inputBox_->document()->isEmpty() && !cursor.block().text().isEmpty();
  cursor.insertText((startNewLine ? "\n" : "") + lines.join('\n'));
}

void MainWindow::SetTabOrder() {
  QList<QWidget*> order{chart_, statusLine_, inputBox_};
  for (int field = 0; field < kFieldCount; ++field) {
    order << selectors_[field] << valueBoxes_[field];
  }
  order << screenshotButton_;
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void MainWindow::ApplySettings(const std::filesystem::path& configFile) {
  const Settings settings = LoadSettingsFile(configFile);
  module_.ImagePath = settings.ImagePath;
  module_.Converter = settings.Converter;
  screenshotButton_->setVisible(settings.ShowScreenshotButton);
}

void MainWindow::InitFieldCaptions() {
  for (int field = 0; field < kFieldCount; ++field) {
    selectors_[field]->setText(QString::fromUtf8(FieldCatalogue[field].caption));
    unitLabels_[field]->setText(QString::fromUtf8(FieldCatalogue[field].unit));
  }
}

}  // namespace korvatelis
