#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace korvatelis {

// Writes what a receiver hears into a mono 16-bit WAV file as it comes, so a pass can be decoded
// again later. The file is valid after Close(); a write that fails (a full disk, or the 4 GB a WAV
// can hold, some six hours at 48 kHz) ends the writing and keeps what was written.
class RecordingWriter {
 public:
  RecordingWriter() = default;
  ~RecordingWriter();
  RecordingWriter(const RecordingWriter&) = delete;
  RecordingWriter& operator=(const RecordingWriter&) = delete;

  // Creates or truncates `path`. Returns an empty text on success, otherwise why it cannot be written.
  std::string Open(const std::string& path, int sampleRate);
  // Appends samples of full scale +-1 (louder ones are clipped). Returns false once writing has
  // failed; Error() says why.
  bool Write(std::span<const float> samples);
  void Close();

  bool IsOpen() const { return file_ != nullptr; }
  std::int64_t FramesWritten() const { return frames_; }
  int SampleRate() const { return sampleRate_; }
  const std::string& Error() const { return error_; }

 private:
  SNDFILE* file_ = nullptr;
  int sampleRate_ = 0;
  std::int64_t frames_ = 0;
  std::string error_;
  std::vector<float> clipped_;
};

}  // namespace korvatelis
