/*
 * Drives a CwReceiver from an AudioFileReader in half-second mono blocks, checking progress
 * between blocks, and calls Finish only once the whole file has been read without a read error.
 */
#include "receiver/audio_file_decoding.h"

#include <algorithm>
#include <vector>

#include "receiver/audio_file_reader.h"

namespace korvatelis {

namespace {

constexpr double kBlockSeconds = 0.5;

}  // namespace

std::string DecodeAudioFile(const std::string& path, const ReceiverHints& hints,
                            const std::function<void(BeaconLine)>& sink, const std::function<bool(double)>& progress) {
  AudioFileReader reader;
  if (std::string error = reader.Open(path); !error.empty()) return error;
  CwReceiver receiver(reader.SampleRate(), hints, sink);
  // At 48000 Hz a block is 24000 frames.
  const std::size_t blockFrames = static_cast<std::size_t>(reader.SampleRate() * kBlockSeconds);
  std::vector<float> block;
  double framesRead = 0.0;
  while (reader.Read(block, blockFrames)) {
    receiver.Process(block);
    framesRead += static_cast<double>(block.size());
    // Progress is only reported when the file declares a frame count, and the share is capped at 1
    // in case more frames arrive than declared.
    if (progress && reader.Frames() > 0 &&
        !progress(std::min(1.0, framesRead / static_cast<double>(reader.Frames())))) {
      // Cancelling returns without receiver.Finish(), so only lines the sink already received
      // count.
      return {};
    }
  }
  if (!reader.Error().empty()) return reader.Error();
  receiver.Finish();
  return {};
}

}  // namespace korvatelis
