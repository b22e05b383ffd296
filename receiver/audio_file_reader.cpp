/*
 * Opens a recording after checking that the path is a regular file, and keeps the libsndfile
 * handle with its rate, channel count and frame count. Read then pulls interleaved frames into a
 * reused buffer and averages them into one mono block. A new Open closes any earlier handle and
 * clears the stored error, so one reader can be reused.
 */
#include "receiver/audio_file_reader.h"

#include <sndfile.h>

#include <filesystem>
#include <system_error>

namespace korvatelis {

AudioFileReader::~AudioFileReader() {
  if (file_ != nullptr) sf_close(file_);
}

std::string AudioFileReader::Open(const std::string& path) {
  if (file_ != nullptr) {
    sf_close(file_);
    file_ = nullptr;
  }
  error_.clear();
  // A pipe or a device could block the reader for ever, and a folder is no recording.
  std::error_code status;
  // The error_code overload reports a missing or unreadable path as a message rather than an
  // exception.
  const std::filesystem::file_status kind = std::filesystem::status(path, status);
  if (status) return status.message();
  if (kind.type() == std::filesystem::file_type::directory) return "is a folder";
  if (kind.type() != std::filesystem::file_type::regular) return "not a regular file";

  SF_INFO info{};
  SNDFILE* opened = sf_open(path.c_str(), SFM_READ, &info);
  // With a null handle, sf_strerror gives the reason the last sf_open failed.
  if (opened == nullptr) return sf_strerror(nullptr);
  if (info.channels < 1) {
    sf_close(opened);
    return "the file has no audio channels";
  }
  // A 4000 Hz file is rejected here with a message naming 4000, and its handle is closed first.
  if (info.samplerate < kLowestSampleRate || info.samplerate > kHighestSampleRate) {
    sf_close(opened);
    return "sample rate " + std::to_string(info.samplerate) + " Hz is outside 8000 to 192000 Hz";
  }
  // The handle is kept only after every check passes, so a failed Open leaves the reader closed
  // and Read returns false.
  file_ = opened;
  sampleRate_ = info.samplerate;
  channels_ = info.channels;
  frames_ = info.frames;
  return {};
}

bool AudioFileReader::Read(std::vector<float>& mono, std::size_t maxFrames) {
  mono.clear();
  if (file_ == nullptr || maxFrames == 0) return false;
  const std::size_t channels = static_cast<std::size_t>(channels_);
  // Holds maxFrames times channels floats, for example 24000 stereo frames need 48000.
  interleaved_.resize(maxFrames * channels);
  const sf_count_t got = sf_readf_float(file_, interleaved_.data(), static_cast<sf_count_t>(maxFrames));
  if (got <= 0) {
    // A zero-length read without a library error is the normal end and leaves error_ as it was.
    if (sf_error(file_) != SF_ERR_NO_ERROR) error_ = sf_strerror(file_);
    return false;
  }
  mono.resize(static_cast<std::size_t>(got));
  // For stereo samples 0.5 and -0.1 the mono value is (0.5 - 0.1) * 0.5 = 0.2.
  const float scale = 1.0F / static_cast<float>(channels);
  for (std::size_t frame = 0; frame < mono.size(); ++frame) {
    float sum = 0.0F;
    for (std::size_t channel = 0; channel < channels; ++channel) sum += interleaved_[frame * channels + channel];
    mono[frame] = sum * scale;
  }
  return true;
}

}  // namespace korvatelis
