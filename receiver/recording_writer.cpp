/*
 * Writes mono 16-bit PCM WAV through libsndfile. Open starts a file, each Write appends clamped
 * samples and counts frames, and a failed write or close records an error and closes the file.
 */
#include "receiver/recording_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace korvatelis {

RecordingWriter::~RecordingWriter() { Close(); }

std::string RecordingWriter::Open(const std::string& path, int sampleRate) {
  // Opening again closes any file already open.
  Close();
  error_.clear();
  frames_ = 0;
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  file_ = sf_open(path.c_str(), SFM_WRITE, &info);
  // With a null handle libsndfile reports the error of the last failed open.
  if (file_ == nullptr) return sf_strerror(nullptr);
  sampleRate_ = sampleRate;
  return {};
}

bool RecordingWriter::Write(std::span<const float> samples) {
  if (file_ == nullptr) return false;
  clipped_.assign(samples.begin(), samples.end());
  // Clamped to [-1, 1], and NaN or infinity becomes 0, before conversion to 16-bit.
  for (float& sample : clipped_) sample = std::isfinite(sample) ? std::clamp(sample, -1.0F, 1.0F) : 0.0F;
  const sf_count_t count = static_cast<sf_count_t>(clipped_.size());
  const sf_count_t written = sf_writef_float(file_, clipped_.data(), count);
  frames_ += std::max<sf_count_t>(0, written);
  if (written == count) return true;
  // Recorded before Close, which keeps an existing error instead of its own message.
  error_ = sf_strerror(file_);
  Close();
  return false;
}

void RecordingWriter::Close() {
  if (file_ == nullptr) return;
  // A close failure is reported only when no write error came first.
  if (sf_close(file_) != 0 && error_.empty()) error_ = "the file could not be completed";
  file_ = nullptr;
}

}  // namespace korvatelis
