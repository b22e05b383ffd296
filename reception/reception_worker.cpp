/*
 * Runs on the reception thread and turns a sound input or an audio file into calls on a
 * LiveDecoder, whose output it relays as signals. A device delivers bytes on readyRead; a file is
 * read on a 20 ms timer, as many frames as the elapsed time calls for, so it plays at its own
 * pace. Both paths end in Feed, which writes the samples to a temporary recording, decodes them
 * and batches waterfall rows. decoder_ marks a running reception: the start calls do nothing while
 * it exists, and End clears it, finishes the decoder, closes the recording, then emits
 * recordingKept and stopped.
 */
#include "reception/reception_worker.h"

#include <QAudioFormat>
#include <QAudioSource>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QIODevice>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

#include "receiver/audio_file_reader.h"
#include "reception/sample_conversion.h"

namespace korvatelis {

namespace {

constexpr int kPreferredRate = 48000;
constexpr double kStatusSeconds = 0.1;  // how often the level, tone, speed and SNR are reported
constexpr int kPaceMilliseconds = 20;   // a recording is fed in blocks this long
constexpr double kDeviceBufferSeconds = 0.05;

// Indices of the set flags: {false, true, true} gives {1, 2}.
QList<int> Positions(const std::vector<bool>& flags) {
  QList<int> positions;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (flags[i]) positions.append(static_cast<int>(i));
  }
  return positions;
}

QList<int> Positions(const std::vector<std::size_t>& positions) {
  QList<int> list;
  for (std::size_t position : positions) list.append(static_cast<int>(position));
  return list;
}

// The format to record in: float mono at 48 kHz where the device takes it, else the nearest it
// offers with the sample format it prefers.
QAudioFormat RecordingFormat(const QAudioDevice& device) {
  QAudioFormat format;
  // 48 kHz clamped into the device's range, 44100 on a device whose maximum is 44100; one channel
  // unless the device's minimum is higher.
  format.setSampleRate(std::clamp(kPreferredRate, device.minimumSampleRate(), device.maximumSampleRate()));
  format.setChannelCount(std::clamp(1, device.minimumChannelCount(), device.maximumChannelCount()));
  format.setSampleFormat(QAudioFormat::Float);
  if (device.isFormatSupported(format)) return format;
  format.setSampleFormat(QAudioFormat::Int16);
  if (device.isFormatSupported(format)) return format;
  return device.preferredFormat();
}

}  // namespace

ReceptionWorker::ReceptionWorker() = default;

ReceptionWorker::~ReceptionWorker() = default;

void ReceptionWorker::Begin(int sampleRate, const QString& sourceName) {
  sampleRate_ = std::clamp(sampleRate, kLowestSampleRate, kHighestSampleRate);
  sourceName_ = sourceName;
  framesSinceStatus_ = 0;
  LiveDecoder::Sinks sinks;
  // Rows are gathered here and sent in one signal after each Process call in Feed; groups and
  // lines are signalled as they come.
  sinks.waterfallRow = [this](std::vector<float> row) { rows_.append(QList<float>(row.begin(), row.end())); };
  sinks.group = [this](const GroupReading& group) {
    emit groupRead(QString::fromStdString(group.text), Positions(group.uncertain));
  };
  sinks.line = [this](BeaconLine line) {
    emit lineRecovered(QString::fromStdString(line.text), Positions(line.uncertain));
  };
  decoder_ = std::make_unique<LiveDecoder>(sampleRate_, std::move(sinks));
  StartRecording();
  emit started(sourceName, sampleRate_);
}

void ReceptionWorker::StartRecording() {
  // The recording of the reception before goes now.
  recordingWriter_.Close();
  // Replacing recording_ destroys the previous QTemporaryFile, which by default deletes its file.
  recording_ = std::make_unique<QTemporaryFile>(QDir::temp().filePath("korvatelis-recording-XXXXXX.wav"));
  recordingNote_.clear();
  std::string error = "no temporary file can be made";
  if (recording_->open()) {
    recording_->close();  // the name stays taken; libsndfile writes the file
    error = recordingWriter_.Open(QFile::encodeName(recording_->fileName()).toStdString(), sampleRate_);
  }
  // A recording that cannot be made does not stop the reception; the note goes out with
  // recordingKept at the end.
  if (!error.empty()) recordingNote_ = QString("The recording cannot be kept: %1").arg(QString::fromStdString(error));
}

void ReceptionWorker::StartDevice(const QAudioDevice& device) {
  if (decoder_) return;
  if (device.isNull()) {
    emit stopped("There is no audio input to record from.");
    return;
  }
  const QAudioFormat format = RecordingFormat(device);
  if (!format.isValid()) {
    emit stopped(QString("The audio input '%1' offers no format to record in.").arg(device.description()));
    return;
  }
  source_ = std::make_unique<QAudioSource>(device, format);
  // About 50 ms of audio in the device's format: at 48 kHz float mono, 9600 bytes.
  source_->setBufferSize(static_cast<qsizetype>(format.bytesForDuration(static_cast<qint64>(kDeviceBufferSeconds * 1e6))));
  input_ = source_->start();
  if (input_ == nullptr || source_->error() != QAudio::NoError) {
    source_.reset();
    input_ = nullptr;
    emit stopped(QString("Cannot record from the audio input '%1'.").arg(device.description()));
    return;
  }
  connect(input_, &QIODevice::readyRead, this, &ReceptionWorker::ReadDevice);
  connect(source_.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
    // Acts only on a stop that carries an error; End disconnects the source before stopping it.
    if (state != QAudio::StoppedState || !source_ || source_->error() == QAudio::NoError) return;
    // Not from inside the source's own signal: ending the reception deletes the source.
    QMetaObject::invokeMethod(this, [this] {
      // source_ is checked again because the reception may have ended before this queued call
      // runs.
      if (source_) End(QString("The audio input '%1' stopped delivering sound; it may have been unplugged.").arg(sourceName_));
    }, Qt::QueuedConnection);
  });
  Begin(format.sampleRate(), device.description());
}

void ReceptionWorker::StartFile(const QString& path) {
  if (decoder_) return;
  auto reader = std::make_unique<AudioFileReader>();
  const std::string error = reader->Open(path.toStdString());
  if (!error.empty()) {
    emit stopped(QString("cannot read '%1': %2").arg(path, QString::fromStdString(error)));
    return;
  }
  file_ = std::move(reader);
  fileFramesFed_ = 0;
  pace_ = new QTimer(this);
  connect(pace_, &QTimer::timeout, this, &ReceptionWorker::ReadFileAtPace);
  pace_->start(kPaceMilliseconds);
  clock_.start();
  Begin(file_->SampleRate(), path);
}

void ReceptionWorker::ReadDevice() {
  if (!decoder_ || input_ == nullptr) return;
  const QByteArray bytes = input_->readAll();
  mono_.clear();
  AppendMonoSamples(bytes, source_->format(), mono_);
  Feed(mono_);
}

void ReceptionWorker::ReadFileAtPace() {
  if (!decoder_ || !file_) return;
  // Frames the elapsed time calls for, less those already fed: 960 after 20 ms at 48 kHz; a late
  // tick reads correspondingly more.
  const qint64 due = clock_.elapsed() * file_->SampleRate() / 1000 - fileFramesFed_;
  if (due <= 0) return;
  // A failed read ends the reception, with no error text when the reader reports none.
  if (!file_->Read(mono_, static_cast<std::size_t>(due))) {
    const std::string& error = file_->Error();
    End(error.empty() ? QString() : QString("cannot read '%1': %2").arg(sourceName_, QString::fromStdString(error)));
    return;
  }
  fileFramesFed_ += static_cast<qint64>(mono_.size());
  Feed(mono_);
}

void ReceptionWorker::Feed(std::span<const float> samples) {
  if (recordingWriter_.IsOpen() && !recordingWriter_.Write(samples)) {
    // A failed write leaves only a note; decoding carries on.
    recordingNote_ = QString("The recording ends after %1 s: %2")
                         .arg(recordingWriter_.FramesWritten() / sampleRate_)
                         .arg(QString::fromStdString(recordingWriter_.Error()));
  }
  decoder_->Process(samples);
  if (!rows_.isEmpty()) {
    emit waterfallRows(rows_);
    rows_.clear();
  }
  framesSinceStatus_ += static_cast<qint64>(samples.size());
  // Status is counted in samples, not wall time: every 4800 samples at 48 kHz.
  if (framesSinceStatus_ >= static_cast<qint64>(kStatusSeconds * sampleRate_)) {
    framesSinceStatus_ = 0;
    emit statusChanged(decoder_->Status());
  }
}

void ReceptionWorker::SetTone(double toneHz) {
  if (!decoder_) return;
  decoder_->SetTone(std::isfinite(toneHz) ? std::optional<double>(toneHz) : std::nullopt);
  // Status goes out at once so the tone change shows without waiting for the next 0.1 s of audio.
  emit statusChanged(decoder_->Status());
}

void ReceptionWorker::Stop() {
  if (decoder_) End(QString());
}

void ReceptionWorker::End(const QString& error) {
  if (source_) {
    // Disconnecting first keeps stop()'s state change from reaching the stateChanged handler.
    source_->disconnect(this);
    source_->stop();
    source_.reset();
    input_ = nullptr;
  }
  // Deleting the timer stops the pacing; pace_ is null for a device, which delete ignores.
  delete pace_;
  pace_ = nullptr;
  file_.reset();
  // decoder_ is cleared before Finish, so the reception counts as ended from here on.
  std::unique_ptr<LiveDecoder> decoder = std::move(decoder_);
  decoder->Finish();
  recordingWriter_.Close();
  // The path is reported only if the recording holds frames; otherwise it is empty, while the
  // length and any note still go out.
  const bool kept = recordingWriter_.FramesWritten() > 0;
  emit recordingKept(kept ? recording_->fileName() : QString(),
                     static_cast<double>(recordingWriter_.FramesWritten()) / sampleRate_, recordingNote_);
  emit stopped(error);
}

}  // namespace korvatelis
