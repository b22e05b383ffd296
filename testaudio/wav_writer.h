#pragma once

#include <span>
#include <string>

namespace korvatelis {

// WAV in its sample formats, and the compressed formats libsndfile writes.
enum class WavSamples { Unsigned8, Pcm16, Pcm24, Float32, Flac16, OggVorbis };

// Writes mono `samples` (clipped to +-1) with libsndfile, `channels` copies of each. Returns false on
// failure.
bool WriteWav(const std::string& path, std::span<const float> samples, int sampleRate, WavSamples format,
              int channels = 1);

}  // namespace korvatelis
