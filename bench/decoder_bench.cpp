/*
 * Measures the telemetry decoder on about a megabyte of generated beacon text in four ways:
 * decoding it whole into a RecordStore, decoding line by line, writing CSV, and feeding 64 KiB
 * chunks through the splitter into the CSV writer. The text and its split lines are built once, on
 * first use, and shared by every benchmark. Each benchmark reports the full text size per
 * iteration as bytes processed, so their rates compare directly.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "beacon_lines.h"
#include "decoder/csv_export.h"
#include "decoder/line_decoder.h"
#include "decoder/line_splitter.h"
#include "decoder/record_store.h"
#include "decoder/telemetry_text.h"

namespace {

using namespace korvatelis;

// About a megabyte of beacon text, CR LF separated.
std::string MakeBeaconText(std::size_t targetBytes) {
  // Without blank lines the generator's blank pick yields a noise line, so no line is empty.
  BeaconLineGenerator lines(false);
  std::string text;
  // The loop can overshoot by one line; a frame is 6 + 13 × 5 + 2 = 73 characters plus CR LF, so
  // 128 spare bytes avoid a reallocation.
  text.reserve(targetBytes + 128);
  while (text.size() < targetBytes) {
    text += lines.Next();
    text += "\r\n";
  }
  return text;
}

const std::string& BeaconText() {
  static const std::string text = MakeBeaconText(1 << 20);
  return text;
}

const std::vector<std::string_view>& BeaconLines() {
  static const std::vector<std::string_view> lines = [] {
    std::vector<std::string_view> split;
    std::string_view rest = BeaconText();
    // The views point into the static text, so they stay valid; remove_prefix(end + 2) skips the
    // CR LF.
    for (std::size_t end; (end = rest.find("\r\n")) != std::string_view::npos; rest.remove_prefix(end + 2)) {
      split.push_back(rest.substr(0, end));
    }
    if (!rest.empty()) split.push_back(rest);
    return split;
  }();
  return lines;
}

// Swallows everything, so the CSV benchmarks measure formatting, not a file system.
class NullBuffer : public std::streambuf {
 protected:
  // Returning not_eof tells the stream that every write succeeded, so it never sets badbit.
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(BeaconText().size()));
}

void BM_DecodeTelemetryText(benchmark::State& state) {
  const std::string& text = BeaconText();
  RecordStore store;
  // The same store is passed on every iteration.
  for (auto _ : state) {
    DecodeTelemetryText(store, text);
    benchmark::DoNotOptimize(store);
  }
  SetBytes(state);
}
BENCHMARK(BM_DecodeTelemetryText);

void BM_DecodeLinePerLine(benchmark::State& state) {
  const std::vector<std::string_view>& lines = BeaconLines();
  for (auto _ : state) {
    for (const std::string_view line : lines) {
      DecodedLine decoded = DecodeLine(line);
      benchmark::DoNotOptimize(decoded);
    }
  }
  SetBytes(state);
}
BENCHMARK(BM_DecodeLinePerLine);

void BM_CsvWriterToNullStream(benchmark::State& state) {
  const std::vector<std::string_view>& lines = BeaconLines();
  NullBuffer buffer;
  std::ostream out(&buffer);
  // Argument 0 selects frame rows and 1 selects RSSI rows.
  const CsvKind kind = state.range(0) == 0 ? CsvKind::Frames : CsvKind::Rssi;
  for (auto _ : state) {
    // A new writer each iteration, so RowsWritten covers one pass only.
    TelemetryCsvWriter writer(out, kind);
    for (const std::string_view line : lines) writer.AddLine(line);
    benchmark::DoNotOptimize(writer.RowsWritten());
  }
  SetBytes(state);
}
BENCHMARK(BM_CsvWriterToNullStream)->ArgName("rssi")->Arg(0)->Arg(1);

// What korvatelis-decode does after reading: 64 KiB chunks through the splitter into the writer.
void BM_SplitterAndCsvWriter(benchmark::State& state) {
  const std::string_view text = BeaconText();
  constexpr std::size_t kChunk = 1 << 16;
  NullBuffer buffer;
  std::ostream out(&buffer);
  for (auto _ : state) {
    TelemetryCsvWriter writer(out, CsvKind::Frames);
    LineSplitter splitter([&writer](const NormalisedLine& line) { writer.AddLine(line); });
    // Lines and CR LF pairs can straddle chunk boundaries, and the last chunk is shorter; Finish
    // follows the last Feed.
    for (std::size_t pos = 0; pos < text.size(); pos += kChunk) splitter.Feed(text.substr(pos, kChunk));
    splitter.Finish();
    benchmark::DoNotOptimize(writer.RowsWritten());
  }
  SetBytes(state);
}
BENCHMARK(BM_SplitterAndCsvWriter);

}  // namespace

BENCHMARK_MAIN();
