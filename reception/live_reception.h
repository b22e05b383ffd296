#pragma once

#include <QAudioDevice>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "reception/live_status.h"

class QThread;

namespace korvatelis {

class ReceptionWorker;

// Live reception for the window: runs the sound input and the decoder in a thread of their own, so
// the window never waits on them, and hands everything back as signals on the window's thread.
class LiveReception : public QObject {
  Q_OBJECT

 public:
  explicit LiveReception(QObject* parent = nullptr);
  // Ends a reception in progress and waits for its thread.
  ~LiveReception() override;

  // Record from `device`, or play the recording at `path` in at its own pace (the same path through
  // the decoder, without a sound card). Ignored while a reception runs.
  void StartDevice(const QAudioDevice& device);
  void StartFile(const QString& path);
  // Ends the reception; `stopped` follows once what the receiver held back has been delivered.
  void Stop();
  // Listens only near `toneHz`, or searches for the tone again (nullopt).
  void SetTone(std::optional<double> toneHz);
  bool IsRunning() const { return running_; }

 signals:
  void started(const QString& sourceName, int sampleRate);
  void waterfallRows(const QList<QList<float>>& rows);
  void statusChanged(const korvatelis::LiveStatus& status);
  void groupRead(const QString& text, const QList<int>& uncertain);
  void lineRecovered(const QString& text, const QList<int>& uncertain);
  void recordingKept(const QString& path, double seconds, const QString& note);
  void stopped(const QString& error);

 private:
  QThread* thread_;
  ReceptionWorker* worker_;
  bool running_ = false;
};

}  // namespace korvatelis
