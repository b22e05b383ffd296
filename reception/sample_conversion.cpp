/*
 * Turns interleaved audio bytes into mono floats by averaging the channels of each frame after
 * QAudioFormat normalizes every sample. New samples are appended, so samples already in `mono`
 * stay in place.
 */
#include "reception/sample_conversion.h"

namespace korvatelis {

void AppendMonoSamples(QByteArrayView bytes, const QAudioFormat& format, std::vector<float>& mono) {
  const int channels = format.channelCount();
  const int frameBytes = format.bytesPerFrame();
  const int sampleBytes = format.bytesPerSample();
  if (channels <= 0 || frameBytes <= 0 || sampleBytes <= 0 || format.sampleFormat() == QAudioFormat::Unknown) return;
  // Integer division drops a partial last frame. For example, 10 bytes of 16-bit stereo with
  // 4-byte frames give 2 frames, and the last 2 bytes are ignored.
  const qsizetype frames = bytes.size() / frameBytes;
  mono.reserve(mono.size() + static_cast<std::size_t>(frames));
  const char* data = bytes.data();
  for (qsizetype frame = 0; frame < frames; ++frame, data += frameBytes) {
    float sum = 0.0F;
    for (int channel = 0; channel < channels; ++channel) sum += format.normalizedSampleValue(data + channel * sampleBytes);
    mono.push_back(sum / static_cast<float>(channels));
  }
}

}  // namespace korvatelis
