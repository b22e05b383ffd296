/*
 * Runs live reception in its own window: the user picks an audio input, LiveReception is started
 * on it (or on a file), and its status, waterfall rows and read groups are shown. Lines that
 * decode as frames are sent on through framesReceived. recordingDeviceId_ names the device being
 * recorded. The device list is refilled when the system's inputs change, and a one-second timer
 * checks that this device is still listed; reception stops if it is not. After a reception stops,
 * the temporary recording it kept can be saved as a WAV file; starting a new reception forgets it.
 */
#include "ui/receive_window.h"

#include <QAudioDevice>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "capture/safe_save.h"
#include "decoder/line_decoder.h"
#include "reception/live_reception.h"
#include "ui/telemetry_input_box.h"
#include "ui/waterfall_view.h"
#include "ui/window_style.h"

namespace korvatelis {

namespace {

// After this many groups, AppendGroup starts a new line in the stream view.
constexpr int kGroupsPerStreamLine = 15;  // a frame's worth
// The document drops its oldest lines beyond this count.
constexpr int kStreamLinesKept = 500;
constexpr int kQuietestLevelShown = -90;  // dBFS at the meter's left end
// Interval of the check that the recording device is still present.
constexpr int kDeviceCheckMs = 1000;
// The recording is copied in 1 MiB blocks, so it is never read into memory whole.
constexpr qint64 kCopyBlockBytes = 1 << 20;

QString Duration(double seconds) {
  const long long whole = std::llround(seconds);
  return QString("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QChar('0'));
}

}  // namespace

ReceiveWindow::ReceiveWindow(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window), reception_(new LiveReception(this)), deviceCheck_(new QTimer(this)) {
  setObjectName("Receive");
  setWindowTitle("Receive");
  // The controls must exist before FillDevices and ShowRunning use deviceBox_.
  BuildControls();
  FillDevices();
  ShowRunning(false);

  connect(&devices_, &QMediaDevices::audioInputsChanged, this, &ReceiveWindow::FillDevices);
  deviceCheck_->setInterval(kDeviceCheckMs);
  // Returns while the recording device is still listed. Otherwise FillDevices finds that the id is
  // missing and stops the reception. The timer runs only during device reception.
  connect(deviceCheck_, &QTimer::timeout, this, [this] {
    for (const QAudioDevice& input : QMediaDevices::audioInputs()) {
      if (input.id() == recordingDeviceId_) return;
    }
    FillDevices();
  });
  connect(reception_, &LiveReception::started, this, &ReceiveWindow::ShowStarted);
  connect(reception_, &LiveReception::recordingKept, this, &ReceiveWindow::KeepRecording);
  connect(reception_, &LiveReception::stopped, this, &ReceiveWindow::ShowStopped);
  connect(reception_, &LiveReception::statusChanged, this, &ReceiveWindow::ShowStatus);
  connect(reception_, &LiveReception::waterfallRows, waterfall_, &WaterfallView::AddRows);
  connect(reception_, &LiveReception::groupRead, this, &ReceiveWindow::AppendGroup);
  connect(reception_, &LiveReception::lineRecovered, this, &ReceiveWindow::TakeLine);
  // Choosing a tone on the waterfall sets it by hand and enables the button that returns to
  // automatic search. That button passes nullopt and disables itself.
  connect(waterfall_, &WaterfallView::toneChosen, this, [this](double hz) {
    reception_->SetTone(hz);
    automaticToneButton_->setEnabled(true);
  });
  connect(automaticToneButton_, &QPushButton::clicked, this, [this] {
    reception_->SetTone(std::nullopt);
    automaticToneButton_->setEnabled(false);
  });
}

ReceiveWindow::~ReceiveWindow() = default;

void ReceiveWindow::BuildControls() {
  setFont(DialogFont(8));
  auto* layout = new QVBoxLayout(this);

  auto* inputRow = new QHBoxLayout;
  auto* inputLabel = new QLabel("&Input:");
  deviceBox_ = new QComboBox;
  deviceBox_->setObjectName("InputDevice");
  deviceBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  inputLabel->setBuddy(deviceBox_);
  startButton_ = new QPushButton("&Start");
  startButton_->setObjectName("StartButton");
  stopButton_ = new QPushButton("S&top");
  stopButton_->setObjectName("StopButton");
  inputRow->addWidget(inputLabel);
  inputRow->addWidget(deviceBox_, 1);
  inputRow->addWidget(startButton_);
  inputRow->addWidget(stopButton_);
  layout->addLayout(inputRow);
  connect(startButton_, &QPushButton::clicked, this, &ReceiveWindow::StartDevice);
  // The controls change only when reception_ emits `stopped`, which ShowStopped handles.
  connect(stopButton_, &QPushButton::clicked, this, [this] { reception_->Stop(); });

  waterfall_ = new WaterfallView(LiveDecoder::kWaterfallLowHz, LiveDecoder::kWaterfallHighHz);
  waterfall_->setObjectName("Waterfall");
  waterfall_->setMinimumSize(waterfall_->sizeHint());
  layout->addWidget(waterfall_, 1);

  auto* toneRow = new QHBoxLayout;
  toneLabel_ = new QLabel;
  toneLabel_->setObjectName("ToneLabel");
  automaticToneButton_ = new QPushButton("&Automatic Tone");
  automaticToneButton_->setObjectName("AutomaticTone");
  automaticToneButton_->setToolTip("Search the band for the beacon again");
  automaticToneButton_->setEnabled(false);
  levelMeter_ = new QProgressBar;
  levelMeter_->setObjectName("LevelMeter");
  // The meter spans -90 to 0 dBFS; ShowStatus clamps each level into this range.
  levelMeter_->setRange(kQuietestLevelShown, 0);
  levelMeter_->setFormat("Level %v dBFS");
  snrLabel_ = new QLabel;
  snrLabel_->setObjectName("SnrLabel");
  speedLabel_ = new QLabel;
  speedLabel_->setObjectName("SpeedLabel");
  toneRow->addWidget(toneLabel_, 1);
  toneRow->addWidget(automaticToneButton_);
  layout->addLayout(toneRow);
  auto* levelRow = new QHBoxLayout;
  levelRow->addWidget(levelMeter_, 1);
  levelRow->addWidget(snrLabel_);
  levelRow->addWidget(speedLabel_);
  layout->addLayout(levelRow);

  stream_ = new QTextEdit;
  stream_->setObjectName("Stream");
  stream_->setReadOnly(true);
  stream_->setFont(FixedFont(9));
  stream_->setMinimumHeight(110);
  stream_->document()->setMaximumBlockCount(kStreamLinesKept);
  layout->addWidget(stream_, 1);

  sendFrames_ = new QCheckBox("Send &frames to the input box");
  sendFrames_->setObjectName("SendFrames");
  sendFrames_->setChecked(true);
  saveButton_ = new QPushButton("Save &Recording...");
  saveButton_->setObjectName("SaveRecording");
  saveButton_->setToolTip("Save what the last reception heard as a WAV file, to decode it again later");
  // Stays disabled until a reception has kept a recording and stopped.
  saveButton_->setEnabled(false);
  connect(saveButton_, &QPushButton::clicked, this, &ReceiveWindow::SaveRecording);
  auto* bottomRow = new QHBoxLayout;
  bottomRow->addWidget(sendFrames_, 1);
  bottomRow->addWidget(saveButton_);
  layout->addLayout(bottomRow);

  statusLabel_ = new QLabel;
  statusLabel_->setObjectName("ReceiveStatus");
  statusLabel_->setWordWrap(true);
  layout->addWidget(statusLabel_);

  // Sets the first texts of the labels from a default status.
  ShowStatus(LiveStatus{});
}

// Rebuilds the list and keeps the current choice. If that input is gone, the system default is
// chosen; if neither is found, max(0, -1) picks the first entry.
void ReceiveWindow::FillDevices() {
  const QByteArray chosen = deviceBox_->currentData().toByteArray();
  const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
  deviceBox_->clear();
  for (const QAudioDevice& input : inputs) deviceBox_->addItem(input.description(), input.id());
  // Keep what the person chose; otherwise the system's default input.
  int index = deviceBox_->findData(chosen);
  if (index < 0) index = deviceBox_->findData(QMediaDevices::defaultAudioInput().id());
  deviceBox_->setCurrentIndex(std::max(0, index));
  // The placeholder carries no data, so ShowRunning finds no device and keeps Start disabled.
  if (inputs.isEmpty()) deviceBox_->addItem("(no audio input)");
  ShowRunning(reception_->IsRunning());

  // The device being recorded is missing from the refreshed list. endMessage_ is set first, so
  // ShowStopped shows it instead of the reception's error.
  if (!recordingDeviceId_.isEmpty() && deviceBox_->findData(recordingDeviceId_) < 0) {
    endMessage_ = "The audio input is gone; recording stopped. What was received is kept.";
    recordingDeviceId_.clear();
    deviceCheck_->stop();
    reception_->Stop();
  }
}

void ReceiveWindow::StartDevice() {
  // The chosen id is looked up among the current inputs, because the list in the box may be out of
  // date.
  const QByteArray id = deviceBox_->currentData().toByteArray();
  for (const QAudioDevice& input : QMediaDevices::audioInputs()) {
    if (input.id() != id) continue;
    recordingDeviceId_ = id;
    endMessage_.clear();
    reception_->StartDevice(input);
    deviceCheck_->start();
    ShowRunning(true);
    statusLabel_->setText(QString("Opening '%1'...").arg(input.description()));
    return;
  }
  statusLabel_->setText("There is no audio input to record from.");
}

// Ignored while a reception runs. No device id is stored, so the device timer stays off and device
// changes do not stop a file reception.
void ReceiveWindow::StartFromFile(const QString& path) {
  if (reception_->IsRunning()) return;
  recordingDeviceId_.clear();
  endMessage_.clear();
  reception_->StartFile(path);
  ShowRunning(true);
}

void ReceiveWindow::ShowStarted(const QString& sourceName, int sampleRate) {
  waterfall_->Clear();
  statusLabel_->setText(QString("Receiving from '%1' at %2 Hz.").arg(sourceName).arg(sampleRate));
}

// Message order: endMessage_ first, then the reception's error, then "Stopped.". A kept
// recording's note is appended, as in endMessage_ + " " + note.
void ReceiveWindow::ShowStopped(const QString& error) {
  recordingDeviceId_.clear();
  deviceCheck_->stop();
  ShowRunning(false);
  ShowStatus(LiveStatus{});
  QString message = !endMessage_.isEmpty() ? endMessage_ : error.isEmpty() ? QString("Stopped.") : error;
  if (!recordingNote_.isEmpty()) message += " " + recordingNote_;
  endMessage_.clear();
  statusLabel_->setText(message);
}

void ReceiveWindow::ShowRunning(bool running) {
  // The placeholder entry has empty data, so it counts as no device.
  const bool haveDevice = !deviceBox_->currentData().toByteArray().isEmpty();
  startButton_->setEnabled(!running && haveDevice);
  deviceBox_->setEnabled(!running && haveDevice);
  stopButton_->setEnabled(running);
  // Save works only when reception has stopped and a recording is held.
  saveButton_->setEnabled(!running && !recordingPath_.isEmpty());
  if (running) {
    // The new reception replaces the temporary recording of the last one.
    recordingPath_.clear();
    recordingNote_.clear();
  }
}

// Save is enabled by the next ShowRunning(false). The button therefore turns on at stop only if
// this signal arrives before `stopped`.
void ReceiveWindow::KeepRecording(const QString& path, double seconds, const QString& note) {
  recordingPath_ = path;
  recordingSeconds_ = seconds;
  recordingNote_ = note;
}

void ReceiveWindow::SaveRecording() {
  if (recordingPath_.isEmpty() || reception_->IsRunning()) return;
  // When no chooser is set, the default is a save dialog that starts at pass.wav in the home
  // folder.
  if (!chooseFile_) {
    chooseFile_ = [this] {
      return QFileDialog::getSaveFileName(this, "Save Recording", QDir::home().filePath("pass.wav"),
                                          "WAV recordings (*.wav)");
    };
  }
  const QString target = chooseFile_();
  if (target.isEmpty()) return;
  QFile recording(recordingPath_);
  // The callback copies the temporary recording into the device it is given. It fails if the
  // source cannot be opened, if a read fails, or if a write is short.
  const std::optional<QString> error = SaveFileSafely(QFile::encodeName(target), [&recording](QIODevice& file) -> std::optional<QString> {
    if (!recording.open(QIODevice::ReadOnly)) return "the recording is gone: " + recording.errorString();
    while (!recording.atEnd()) {
      const QByteArray block = recording.read(kCopyBlockBytes);
      // An empty block without an error means the end was reached. With an error, the error's text
      // is returned.
      if (block.isEmpty() && recording.error() != QFileDevice::NoError) return recording.errorString();
      if (file.write(block) != block.size()) return file.errorString();
    }
    return std::nullopt;
  });
  statusLabel_->setText(error ? *error
                              : QString("Saved the recording (%1) as %2").arg(Duration(recordingSeconds_), QuotedFileName(target)));
}

// Three tone cases: a locked tone (found automatically or set by hand), a tone set by hand but not
// yet locked, or neither. Levels are clamped to the meter: -120.4 rounds to -120 and shows -90;
// 3.2 is capped at 0.
void ReceiveWindow::ShowStatus(const LiveStatus& status) {
  const ReceiverStatus& receiver = status.receiver;
  const bool byHand = status.manualToneHz.has_value();
  if (receiver.toneLocked) {
    toneLabel_->setText(QString("Tone: %1 Hz%2").arg(std::lround(receiver.toneHz)).arg(byHand ? " (set by hand)" : ""));
    waterfall_->SetTone(receiver.toneHz, byHand);
  } else if (byHand) {
    toneLabel_->setText(QString("Tone: listening near %1 Hz (set by hand)").arg(std::lround(*status.manualToneHz)));
    waterfall_->SetTone(status.manualToneHz, true);
  } else {
    toneLabel_->setText(reception_->IsRunning() ? "Tone: searching" : "Tone: -");
    waterfall_->SetTone(std::nullopt, false);
  }
  // Enabled exactly when the tone is set by hand.
  automaticToneButton_->setEnabled(byHand);
  levelMeter_->setValue(std::max(kQuietestLevelShown, static_cast<int>(std::lround(std::min(0.0, status.levelDbfs)))));
  snrLabel_->setText(receiver.snrDb ? QString("SNR %1 dB").arg(std::lround(*receiver.snrDb)) : QString("SNR -"));
  // Speed is shown only while the tone is locked.
  speedLabel_->setText(receiver.toneLocked ? QString("%1 WPM").arg(std::lround(receiver.wordsPerMinute)) : QString("- WPM"));
}

// Groups on one line are separated by spaces; a new line starts after kGroupsPerStreamLine groups.
// Each character whose index appears in `uncertain` is underlined in the uncertain colour. For
// example, "A5C" with {1} marks only "5".
void ReceiveWindow::AppendGroup(const QString& text, const QList<int>& uncertain) {
  QTextCursor cursor(stream_->document());
  cursor.movePosition(QTextCursor::End);
  if (groupsOnStreamLine_ == kGroupsPerStreamLine) {
    cursor.insertBlock();
    groupsOnStreamLine_ = 0;
  } else if (groupsOnStreamLine_ > 0) {
    // An empty format keeps the space from taking the underline of the character before it.
    cursor.insertText(" ", QTextCharFormat());
  }
  QTextCharFormat certain;
  QTextCharFormat weak;
  weak.setForeground(TelemetryInputBox::kUncertainMarkColour);
  weak.setFontUnderline(true);
  for (qsizetype i = 0; i < text.size(); ++i) cursor.insertText(QString(text[i]), uncertain.contains(static_cast<int>(i)) ? weak : certain);
  ++groupsOnStreamLine_;
  // Moving the view's cursor to the end makes the view follow the newest group.
  stream_->setTextCursor(cursor);
  stream_->ensureCursorVisible();
}

void ReceiveWindow::TakeLine(const QString& text, const QList<int>& uncertain) {
  // Nothing is sent while the checkbox is off.
  if (!sendFrames_->isChecked()) return;
  // Only lines that DecodeLine classifies as Frame are forwarded. They go out as one-element
  // lists, matching AppendLines(lines, uncertain).
  if (DecodeLine(text.toStdString()).kind != LineKind::Frame) return;
  emit framesReceived({text}, {uncertain});
}

void ReceiveWindow::closeEvent(QCloseEvent* event) {
  // Closing stops the reception, so nothing goes on recording once the window is closed.
  reception_->Stop();
  QWidget::closeEvent(event);
}

}  // namespace korvatelis
