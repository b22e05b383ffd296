/*
 * Writes a mono float signal to disk through libsndfile in a chosen container and sample format.
 * Each sample is clamped to plus or minus one and copied to every channel.
 */
#include "testaudio/wav_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <vector>

namespace korvatelis {

bool WriteWav(const std::string& path, std::span<const float> samples, int sampleRate, WavSamples format,
              int channels) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  // A channel count below one becomes one.
  info.channels = std::max(1, channels);
  switch (format) {
    case WavSamples::Unsigned8: info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8; break;
    case WavSamples::Pcm16: info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16; break;
    case WavSamples::Pcm24: info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24; break;
    case WavSamples::Float32: info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT; break;
    case WavSamples::Flac16: info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16; break;
    case WavSamples::OggVorbis: info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS; break;
  }
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  // Every channel carries the same signal.
  std::vector<float> interleaved;
  interleaved.reserve(samples.size() * static_cast<std::size_t>(info.channels));
  for (const float sample : samples) {
    for (int c = 0; c < info.channels; ++c) interleaved.push_back(std::clamp(sample, -1.0F, 1.0F));
  }
  const sf_count_t frames = static_cast<sf_count_t>(samples.size());
  // sf_writef_float counts frames, not samples, so for stereo the buffer holds twice
  // samples.size() floats.
  const bool written = sf_writef_float(file, interleaved.data(), frames) == frames;
  // The file is closed even after a short write. The result is true only when the write and the
  // close both succeed.
  return sf_close(file) == 0 && written;
}

}  // namespace korvatelis
