// Live reception's cost: a sound card's 16-bit samples converted, the waterfall computed and the
// receiver run, 20 ms at a time as a sound card hands them over. "core_share" is the CPU time spent
// per second of audio: the share of one core that reception keeps busy.

#include <benchmark/benchmark.h>

#include <QAudioFormat>
#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "receiver/live_decoder.h"
#include "reception/sample_conversion.h"
#include "testaudio/synthetic_beacon.h"

namespace korvatelis {
namespace {

constexpr int kRate = 48000;
constexpr double kSeconds = 120.0;

// Two minutes of frames back to back at 0 dB SNR, as 16-bit mono bytes.
const QByteArray& Recording() {
  static const QByteArray bytes = [] {
    std::mt19937 random(3);
    std::string text;
    while (KeyingSeconds(text, 25.0) < kSeconds) text += RandomFrame(random) + " ";
    KeyingConditions keying;
    keying.sampleRate = kRate;
    keying.wordsPerMinute = 25.0;
    keying.snrDb = 0.0;
    std::vector<float> samples = SynthesizeBeacon(text, keying);
    samples.resize(static_cast<std::size_t>(kRate * kSeconds));
    QByteArray pcm(static_cast<qsizetype>(samples.size() * 2), '\0');
    auto* out = reinterpret_cast<std::int16_t*>(pcm.data());
    for (std::size_t n = 0; n < samples.size(); ++n) {
      out[n] = static_cast<std::int16_t>(std::lround(std::clamp(samples[n], -1.0F, 1.0F) * 32767.0F));
    }
    return pcm;
  }();
  return bytes;
}

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_LiveReception48kHz(benchmark::State& state) {
  const QByteArray& pcm = Recording();
  QAudioFormat format;
  format.setSampleRate(kRate);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  const qsizetype block = format.bytesForDuration(20000);
  std::vector<float> mono;
  std::size_t rows = 0;
  std::size_t lines = 0;
  double cpu = 0.0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    LiveDecoder::Sinks sinks;
    sinks.waterfallRow = [&rows](std::vector<float>) { ++rows; };
    sinks.line = [&lines](BeaconLine) { ++lines; };
    LiveDecoder decoder(kRate, sinks);
    for (qsizetype at = 0; at < pcm.size(); at += block) {
      mono.clear();
      AppendMonoSamples(QByteArrayView(pcm).sliced(at, std::min(block, pcm.size() - at)), format, mono);
      decoder.Process(mono);
      // A status for the display every 100 ms.
      if (at % (5 * block) == 0) benchmark::DoNotOptimize(decoder.Status());
    }
    decoder.Finish();
    cpu += CpuSeconds() - start;
  }
  state.counters["core_share"] = cpu / (kSeconds * static_cast<double>(state.iterations()));
  state.counters["waterfall_rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
  state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LiveReception48kHz)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace korvatelis

BENCHMARK_MAIN();
