/*
 * Decodes a recording on a worker thread while the window thread shows a progress dialog. Start
 * resets the state, makes a fresh cancel flag and dialog, then starts the worker, which runs
 * DecodeAudioFile and queues each line, each percent change and the final error back to this
 * object's thread. Finish joins the worker, clears running_ and emits failed or decoded. Cancel
 * only sets the shared flag, which the worker's progress callback reads.
 */
#include "ui/audio_file_decoding.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QProgressDialog>
#include <QWidget>

#include "receiver/audio_file_decoding.h"

namespace korvatelis {

namespace {

constexpr int kShowProgressAfterMs = 500;

// Extensions of the formats libsndfile reads (MP3 and Opus where it was built with them).
const QStringList& RecordingSuffixes() {
  static const QStringList suffixes{"wav", "flac", "ogg", "oga", "opus", "mp3", "aif", "aiff", "au", "caf", "w64"};
  return suffixes;
}

}  // namespace

bool LooksLikeRecording(const QString& path) { return RecordingSuffixes().contains(QFileInfo(path).suffix().toLower()); }

QString RecordingFileFilter() {
  QStringList patterns;
  for (const QString& suffix : RecordingSuffixes()) patterns << "*." + suffix;
  return "Audio files (" + patterns.join(' ') + ");;All files (*)";
}

AudioFileDecoding::AudioFileDecoding(QWidget* window) : QObject(window), window_(window) {}

AudioFileDecoding::~AudioFileDecoding() {
  // Cancelling before joining lets the worker's progress callback return false, so the join does
  // not wait for the whole file. Queued calls still pending are dropped once this object is gone.
  Cancel();
  JoinWorker();
  delete progress_;
}

void AudioFileDecoding::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

bool AudioFileDecoding::Start(const QString& path) {
  if (running_) return false;
  // A std::thread that is still joinable must not be assigned a new thread, or the program
  // terminates, so any earlier worker is joined before worker_ is replaced.
  JoinWorker();
  running_ = true;
  path_ = path;
  lines_.clear();
  uncertain_.clear();
  // Each run gets its own flag, so a cancel left over from an earlier run cannot stop this one.
  // The worker keeps its own copy of the pointer.
  cancelled_ = std::make_shared<std::atomic<bool>>(false);

  // progress_ is a QPointer, so it reads null if the dialog was already deleted with its parent.
  // Deleting null does nothing.
  delete progress_;
  progress_ = new QProgressDialog("Decoding " + path + " ...", "Cancel", 0, 100, window_);
  progress_->setObjectName("AudioDecodingProgress");
  progress_->setWindowTitle("Decode Audio File");
  progress_->setWindowModality(Qt::WindowModal);
  progress_->setMinimumDuration(kShowProgressAfterMs);
  // With these off, reaching 100 neither hides nor resets the dialog. Finish alone hides it.
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  connect(progress_, &QProgressDialog::canceled, this, &AudioFileDecoding::Cancel);
  progress_->setValue(0);

  // The worker only reads the file and posts to this object; the posts are dropped if it is gone.
  const std::string file = path.toStdString();
  const std::shared_ptr<std::atomic<bool>> cancelled = cancelled_;
  worker_ = std::thread([this, file, cancelled] {
    // This lives on the worker's stack. The progress callback that captures it by reference runs
    // only inside DecodeAudioFile on the same thread.
    int lastPercent = -1;
    const std::string error = DecodeAudioFile(
        file, {},
        [this](BeaconLine line) {
          QList<int> positions;
          for (const std::size_t position : line.uncertain) positions.append(static_cast<int>(position));
          QMetaObject::invokeMethod(
              this,
              [this, text = QString::fromStdString(line.text), positions] {
                lines_.append(text);
                uncertain_.append(positions);
              },
              Qt::QueuedConnection);
        },
        [this, cancelled, &lastPercent](double share) {
          // The share is truncated to whole percents, so 0.257 gives 25. Only a change is posted,
          // which keeps the posts to about 101 per file.
          const int percent = static_cast<int>(share * 100.0);
          if (percent != lastPercent) {
            lastPercent = percent;
            QMetaObject::invokeMethod(this, [this, percent] { ShowProgress(percent); }, Qt::QueuedConnection);
          }
          // Returning false tells the decoder to stop.
          return !cancelled->load();
        });
    // The window thread delivers queued calls to this object in the order they were posted, so
    // every line is already appended when Finish runs.
    QMetaObject::invokeMethod(this, [this, error = QString::fromStdString(error)] { Finish(error); },
                              Qt::QueuedConnection);
  });
  return true;
}

void AudioFileDecoding::Cancel() {
  if (cancelled_) cancelled_->store(true);
}

void AudioFileDecoding::ShowProgress(int percent) {
  // A dialog deleted meanwhile, or a run already finished, leaves the update out.
  if (progress_ && running_) progress_->setValue(percent);
}

void AudioFileDecoding::Finish(const QString& error) {
  // The worker has made its last post before this runs, so the join waits only for its thread to
  // end.
  JoinWorker();
  running_ = false;
  if (progress_) progress_->hide();
  if (!error.isEmpty()) {
    emit failed("cannot read '" + path_ + "': " + error);
    return;
  }
  emit decoded(lines_, uncertain_);
}

}  // namespace korvatelis
