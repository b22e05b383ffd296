#pragma once

#include <QList>
#include <QMediaDevices>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "reception/live_status.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTimer;

namespace korvatelis {

class LiveReception;
class WaterfallView;

// The window "Receive": pick an audio input, start and stop, watch the waterfall, the level, the
// SNR and the speed, read the character stream as it comes, and have each frame sent to the main
// window's input box. It never waits on the sound card: reception runs in a thread of its own.
class ReceiveWindow : public QWidget {
  Q_OBJECT

 public:
  // `mainWindow` owns this window: it closes with it and is never kept open by it.
  explicit ReceiveWindow(QWidget* mainWindow);
  ~ReceiveWindow() override;

  // Plays the recording at `path` into the receiver at the pace it was recorded, through the same
  // path the sound card's samples take. For replaying a pass and for tests.
  void StartFromFile(const QString& path);

  // Where "Save Recording..." writes; an empty text when the person cancelled. A file dialog unless
  // a test puts something else here.
  using FileChooser = std::function<QString()>;
  void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

 signals:
  // Frame lines recovered while "Send frames to the input box" is on, with the positions of their
  // uncertain characters.
  void framesReceived(const QStringList& lines, const QList<QList<int>>& uncertain);

 protected:
  // Closing the window ends the recording; frames it still held are delivered.
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void FillDevices();
  void StartDevice();
  void ShowStarted(const QString& sourceName, int sampleRate);
  void ShowStopped(const QString& error);
  void ShowStatus(const LiveStatus& status);
  void AppendGroup(const QString& text, const QList<int>& uncertain);
  void TakeLine(const QString& text, const QList<int>& uncertain);
  void ShowRunning(bool running);
  void KeepRecording(const QString& path, double seconds, const QString& note);
  void SaveRecording();

  LiveReception* reception_;
  QMediaDevices devices_;
  // Qt does not always announce a vanished input, nor report an error on its stream: while
  // recording, the list of inputs is checked this often.
  QTimer* deviceCheck_;
  QByteArray recordingDeviceId_;  // while recording from a device
  QString endMessage_;            // why the window ended the reception itself
  int groupsOnStreamLine_ = 0;
  FileChooser chooseFile_;
  QString recordingPath_;  // what the last reception heard, in a temporary WAV file
  double recordingSeconds_ = 0.0;
  QString recordingNote_;
  QComboBox* deviceBox_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  WaterfallView* waterfall_ = nullptr;
  QPushButton* automaticToneButton_ = nullptr;
  QLabel* toneLabel_ = nullptr;
  QProgressBar* levelMeter_ = nullptr;
  QLabel* snrLabel_ = nullptr;
  QLabel* speedLabel_ = nullptr;
  QTextEdit* stream_ = nullptr;
  QCheckBox* sendFrames_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QLabel* statusLabel_ = nullptr;
};

}  // namespace korvatelis
