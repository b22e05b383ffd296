#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <thread>

class QProgressDialog;
class QWidget;

namespace korvatelis {

// Whether a file's name says it is a recording (by its extension), so a drop decodes it as audio.
bool LooksLikeRecording(const QString& path);

// The file dialog filter for recordings, with the same extensions.
QString RecordingFileFilter();

// File > Decode Audio File and dropped recordings: decodes a recording off the window thread, with a
// cancellable progress dialog for long files, and hands the recovered beacon lines back on the window
// thread, for the window to append to the input box.
class AudioFileDecoding : public QObject {
  Q_OBJECT

 public:
  // `window` parents the progress dialog.
  explicit AudioFileDecoding(QWidget* window);
  // Stops a decoding in progress and waits for it (at most one block of audio).
  ~AudioFileDecoding() override;

  // Starts decoding `path`. Returns false, doing nothing, while another decoding runs.
  bool Start(const QString& path);
  // Stops the decoding in progress; it then reports the lines recovered so far.
  void Cancel();
  bool IsRunning() const { return running_; }

 signals:
  // The recovered lines (a frame per line, groups separated by blanks) and, per line, the positions
  // of its uncertain characters. Also after a cancel, with the lines so far.
  void decoded(const QStringList& lines, const QList<QList<int>>& uncertain);
  // The file cannot be read: "cannot read 'NAME': REASON".
  void failed(const QString& message);

 private:
  void Finish(const QString& error);
  void ShowProgress(int percent);
  void JoinWorker();

  QWidget* window_;
  QPointer<QProgressDialog> progress_;
  std::thread worker_;
  std::shared_ptr<std::atomic<bool>> cancelled_;
  bool running_ = false;
  QString path_;
  QStringList lines_;
  QList<QList<int>> uncertain_;
};

}  // namespace korvatelis
