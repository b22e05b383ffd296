#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace korvatelis {

inline constexpr int kLowestSampleRate = 8000;
inline constexpr int kHighestSampleRate = 192000;

// Reads a recording with libsndfile (WAV, FLAC, OGG/Vorbis and whatever else the installed library
// reads), block by block, every block mixed down to one channel.
class AudioFileReader {
 public:
  AudioFileReader() = default;
  ~AudioFileReader();
  AudioFileReader(const AudioFileReader&) = delete;
  AudioFileReader& operator=(const AudioFileReader&) = delete;

  // Opens `path`. Returns an empty text on success, otherwise why it cannot be read: not a regular
  // file, not audio libsndfile knows, no channels, or a sample rate outside 8 to 192 kHz.
  std::string Open(const std::string& path);

  int SampleRate() const { return sampleRate_; }
  int Channels() const { return channels_; }
  // Frames (samples per channel) the file says it holds; a truncated file delivers fewer.
  std::int64_t Frames() const { return frames_; }

  // Replaces `mono` with up to `maxFrames` next frames, channels averaged. Returns false at the end
  // of the file or on a read error (see Error()).
  bool Read(std::vector<float>& mono, std::size_t maxFrames);

  // Why the last Read failed, or an empty text when it simply reached the end.
  const std::string& Error() const { return error_; }

 private:
  SNDFILE* file_ = nullptr;
  int sampleRate_ = 0;
  int channels_ = 0;
  std::int64_t frames_ = 0;
  std::vector<float> interleaved_;
  std::string error_;
};

}  // namespace korvatelis
