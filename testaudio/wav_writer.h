#pragma once

#include <span>
#include <string>

namespace korvatelis {

enum class WavSamples { Unsigned8, Pcm16, Pcm24, Float32 };

// Writes mono `samples` (clipped to +-1) as a WAV file with libsndfile. Returns false on failure.
bool WriteWav(const std::string& path, std::span<const float> samples, int sampleRate, WavSamples format,
              int channels = 1);

}  // namespace korvatelis
