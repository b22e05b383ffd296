// Receiver quality and speed on synthetic beacon recordings.
//
// BM_Quality/snr_db:S/condition:C decodes one recording of many frames per cell and reports
//   frames_exact       share of the frames sent that came out exactly
//   wrong_unflagged    share of the frame lines emitted with a wrong character not flagged uncertain
//                      (compared with the frame sent that the line is nearest to)
//   flagged_lines      share of the frame lines emitted that have an uncertain character
//   frame_lines        frame lines emitted (lines of 59 characters without blanks)
//   cer                character error rate over all text sent (edit distance, blanks ignored)
// KORVATELIS_BENCH_FRAMES sets the frames per cell (default 20); KORVATELIS_BENCH_SEED=N (N > 0)
//   makes other recordings (other frames, other noise) to check a change against.
// BM_DecodeFile10Minutes48kHz: a 10-minute 48 kHz mono 16-bit WAV, read and decoded.
// BM_NoiseOnlyHour: an hour of white noise: frames_emitted must stay 0.
// BM_LiveLatency/wpm:W/snr_db:S (S 99: no noise) feeds four frames in 50 ms blocks, as a sound card
//   would, and reports the audio time from each frame's last element to its line: latency_max_s and
//   latency_mean_s over the frames that came out exactly, and frames_exact.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "receiver/audio_file_decoding.h"
#include "receiver/cw_receiver.h"
#include "testaudio/live_reception.h"
#include "testaudio/synthetic_beacon.h"
#include "testaudio/wav_writer.h"

namespace korvatelis {
namespace {

struct Condition {
  const char* name;
  int sampleRate;
  double wordsPerMinute;
  double jitter;
  double drift;
  double fadeDb;
};

// The rows of the quality table.
const Condition kConditions[] = {
    {"steady 25 WPM 8 kHz", 8000, 25.0, 0.0, 0.0, 0.0},
    {"hand-keyed 20 % + drift 20 Hz/s, 22 WPM 48 kHz", 48000, 22.0, 0.2, 20.0, 0.0},
    {"fading 6 dB / 10 s, 25 WPM 11 kHz", 11025, 25.0, 0.0, 0.0, 6.0},
    {"fast 35 WPM 8 kHz", 8000, 35.0, 0.0, 0.0, 0.0},
    {"slow 12 WPM 16 kHz, hand-keyed 10 %", 16000, 12.0, 0.1, 0.0, 0.0},
};

std::string WithoutBlanks(const std::string& text) {
  std::string result;
  for (const char c : text) {
    if (c != ' ') result.push_back(c);
  }
  return result;
}

std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Whether `line` differs from the frame sent nearest to it in a character it does not flag.
bool HasWrongUnflaggedCharacter(const BeaconLine& line, const std::vector<std::string>& frames) {
  const std::string* nearest = nullptr;
  std::size_t fewest = 0;
  for (const std::string& frame : frames) {
    if (frame.size() != line.text.size()) continue;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) differ += frame[i] != line.text[i] ? 1 : 0;
    if (nearest == nullptr || differ < fewest) {
      nearest = &frame;
      fewest = differ;
    }
  }
  if (nearest == nullptr) return line.uncertain.empty();  // laid out unlike any frame: wrong throughout
  for (std::size_t i = 0; i < nearest->size(); ++i) {
    if ((*nearest)[i] != line.text[i] && std::ranges::find(line.uncertain, i) == line.uncertain.end()) return true;
  }
  return false;
}

int FramesPerCell() {
  const char* text = std::getenv("KORVATELIS_BENCH_FRAMES");
  return text != nullptr ? std::max(1, std::atoi(text)) : 20;
}

// Another set of recordings, to tell a change that reads better from one that suits these recordings.
unsigned SeedOffset() {
  const char* text = std::getenv("KORVATELIS_BENCH_SEED");
  return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) * 7919U : 0U;
}

void BM_Quality(benchmark::State& state) {
  const double snr = static_cast<double>(state.range(0));
  const Condition& condition = kConditions[state.range(1)];
  std::mt19937 random(static_cast<unsigned>(1000 + state.range(1)) + SeedOffset());
  std::vector<std::string> frames;
  std::string sent;
  const int count = FramesPerCell();
  for (int i = 0; i < count; ++i) {
    frames.push_back(RandomFrame(random));
    if (i > 0) sent += i % 2 == 0 ? " DE OH2KOR " : " ";  // back to back, or a call sign between
    sent += frames.back();
  }
  KeyingConditions keying;
  keying.sampleRate = condition.sampleRate;
  keying.wordsPerMinute = condition.wordsPerMinute;
  keying.timingJitter = condition.jitter;
  keying.driftHzPerSecond = condition.drift;
  keying.fadeDepthDb = condition.fadeDb;
  keying.snrDb = snr;
  keying.seed = static_cast<unsigned>(state.range(0) * 100 + state.range(1) + 5000) + SeedOffset();
  const std::vector<float> samples = SynthesizeBeacon(sent, keying);

  std::vector<BeaconLine> lines;
  for (auto _ : state) {
    lines.clear();
    CwReceiver receiver(condition.sampleRate, {}, [&lines](BeaconLine line) { lines.push_back(std::move(line)); });
    receiver.Process(samples);
    receiver.Finish();
  }
  std::map<std::string, int> unmatched;
  for (const std::string& frame : frames) ++unmatched[frame];
  int exact = 0;
  int emitted = 0;
  int wrongUnflagged = 0;
  int flagged = 0;
  std::string received;
  for (const BeaconLine& line : lines) {
    received += WithoutBlanks(line.text);
    if (WithoutBlanks(line.text).size() != 59) continue;
    ++emitted;
    if (!line.uncertain.empty()) ++flagged;
    auto match = unmatched.find(line.text);
    if (match != unmatched.end() && match->second > 0) {
      --match->second;
      ++exact;
    } else if (HasWrongUnflaggedCharacter(line, frames)) {
      ++wrongUnflagged;
    }
  }
  const std::string expected = WithoutBlanks(sent);
  state.SetLabel(condition.name);
  state.counters["frames_exact"] = static_cast<double>(exact) / count;
  state.counters["wrong_unflagged"] = emitted > 0 ? static_cast<double>(wrongUnflagged) / emitted : 0.0;
  state.counters["flagged_lines"] = emitted > 0 ? static_cast<double>(flagged) / emitted : 0.0;
  state.counters["frame_lines"] = emitted;
  state.counters["cer"] = static_cast<double>(EditDistance(expected, received)) / static_cast<double>(expected.size());
  state.counters["audio_s"] = static_cast<double>(samples.size()) / condition.sampleRate;
}
BENCHMARK(BM_Quality)
    ->ArgNames({"snr_db", "condition"})
    ->ArgsProduct({{10, 0, -3, -6, -8, -10, -12}, {0, 1, 2, 3, 4}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A 10-minute, 48 kHz, 16-bit mono recording of frames at 0 dB, written once.
const std::string& TenMinuteRecording() {
  static const std::string path = [] {
    const std::string file = (std::filesystem::temp_directory_path() / "korvatelis_bench_10min_48k.wav").string();
    std::mt19937 random(3);
    std::string text;
    KeyingConditions keying;
    keying.sampleRate = 48000;
    keying.snrDb = 0.0;
    keying.wordsPerMinute = 25.0;
    keying.leadSeconds = 0.5;
    while (KeyingSeconds(text, keying.wordsPerMinute) < 598.0) text += (text.empty() ? "" : " ") + RandomFrame(random);
    keying.tailSeconds = std::max(0.5, 600.0 - keying.leadSeconds - KeyingSeconds(text, keying.wordsPerMinute));
    std::vector<float> samples = SynthesizeBeacon(text, keying);
    samples.resize(48000 * 600);
    WriteWav(file, samples, 48000, WavSamples::Pcm16);
    return file;
  }();
  return path;
}

void BM_DecodeFile10Minutes48kHz(benchmark::State& state) {
  const std::string& path = TenMinuteRecording();
  std::size_t lines = 0;
  for (auto _ : state) {
    lines = 0;
    DecodeAudioFile(path, {}, [&lines](const BeaconLine&) { ++lines; });
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["times_real_time"] = benchmark::Counter(600.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeFile10Minutes48kHz)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NoiseOnlyHour(benchmark::State& state) {
  const int rate = 8000;
  std::mt19937 random(11);
  std::normal_distribution<float> gaussian(0.0F, 0.05F);
  std::vector<float> block(static_cast<std::size_t>(rate) * 10);
  int frames = 0;
  int lines = 0;
  for (auto _ : state) {
    CwReceiver receiver(rate, {}, [&](const BeaconLine& line) {
      ++lines;
      if (WithoutBlanks(line.text).size() == 59) ++frames;
    });
    for (int second = 0; second < 3600; second += 10) {
      for (float& sample : block) sample = gaussian(random);
      receiver.Process(block);
    }
    receiver.Finish();
  }
  state.counters["frames_emitted"] = frames;
  state.counters["lines_emitted"] = lines;
}
BENCHMARK(BM_NoiseOnlyHour)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LiveLatency(benchmark::State& state) {
  const double wpm = static_cast<double>(state.range(0));
  const auto snr = state.range(1);
  std::mt19937 random(static_cast<unsigned>(wpm));
  std::vector<std::string> frames;
  for (int i = 0; i < 4; ++i) frames.push_back(RandomFrame(random));
  const std::string text = frames[0] + " " + frames[1] + " DE OH2KOR " + frames[2] + " " + frames[3];
  KeyingConditions keying;
  keying.wordsPerMinute = wpm;
  keying.tailSeconds = 5.0;  // the last frame comes out while audio still arrives
  if (snr != 99) keying.snrDb = static_cast<double>(snr);
  keying.seed = static_cast<unsigned>(wpm * 10 + static_cast<double>(snr));
  std::vector<std::optional<double>> latencies;
  for (auto _ : state) latencies = FrameLatencies(frames, text, keying, 0.05);
  double most = 0.0;
  double sum = 0.0;
  int exact = 0;
  for (const std::optional<double>& latency : latencies) {
    if (!latency) continue;
    ++exact;
    sum += *latency;
    most = std::max(most, *latency);
  }
  state.counters["latency_max_s"] = most;
  state.counters["latency_mean_s"] = exact > 0 ? sum / exact : 0.0;
  state.counters["frames_exact"] = static_cast<double>(exact) / static_cast<double>(frames.size());
}
BENCHMARK(BM_LiveLatency)
    ->ArgNames({"wpm", "snr_db"})
    ->ArgsProduct({{10, 12, 15, 20, 25, 35}, {99, 0, -6}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvatelis

BENCHMARK_MAIN();
