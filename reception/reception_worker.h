#pragma once

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <span>
#include <vector>

#include "receiver/recording_writer.h"
#include "reception/live_status.h"

class QAudioSource;
class QIODevice;
class QTemporaryFile;
class QTimer;

namespace korvatelis {

class AudioFileReader;

// Lives in the reception thread: takes sound from an audio input (or from a recording at the pace
// it was recorded, which is how the window is tested without a sound card) and runs the live
// decoder on it, keeping what it hears in a temporary recording. Everything it learns goes out as
// queued signals.
class ReceptionWorker : public QObject {
  Q_OBJECT

 public:
  ReceptionWorker();
  ~ReceptionWorker() override;

  // Sound from `device` until Stop(). A device that cannot be opened, or stops delivering sound,
  // ends the reception with a message.
  void StartDevice(const QAudioDevice& device);
  // The recording at `path`, as fast as it would play; its end ends the reception.
  void StartFile(const QString& path);
  // Ends the reception; what the receiver held back is delivered before `stopped`.
  void Stop();
  // The tone to listen to, in Hz; anything not finite gives the tone back to the automatic search.
  void SetTone(double toneHz);

 signals:
  void started(const QString& sourceName, int sampleRate);
  void waterfallRows(const QList<QList<float>>& rows);
  void statusChanged(const korvatelis::LiveStatus& status);
  // Groups as read, and recovered lines; `uncertain` holds the positions of characters decided on
  // weak evidence.
  void groupRead(const QString& text, const QList<int>& uncertain);
  void lineRecovered(const QString& text, const QList<int>& uncertain);
  // What was heard, kept in the temporary WAV file `path` until the next reception (empty when
  // nothing could be kept), sent just before `stopped`; `note` says why it ends early, if it does.
  void recordingKept(const QString& path, double seconds, const QString& note);
  // The reception has ended: `error` says why when it was not asked to.
  void stopped(const QString& error);

 private:
  void Begin(int sampleRate, const QString& sourceName);
  void ReadDevice();
  void ReadFileAtPace();
  void Feed(std::span<const float> samples);
  void End(const QString& error);
  void StartRecording();

  std::unique_ptr<LiveDecoder> decoder_;
  std::unique_ptr<QAudioSource> source_;
  QIODevice* input_ = nullptr;
  QString sourceName_;
  std::unique_ptr<AudioFileReader> file_;
  QTimer* pace_ = nullptr;
  QElapsedTimer clock_;
  qint64 fileFramesFed_ = 0;
  int sampleRate_ = 0;
  qint64 framesSinceStatus_ = 0;
  std::unique_ptr<QTemporaryFile> recording_;
  RecordingWriter recordingWriter_;
  QString recordingNote_;
  std::vector<float> mono_;
  QList<QList<float>> rows_;
};

}  // namespace korvatelis
