#pragma once

#include <span>
#include <vector>

namespace korvatelis {

// Rows of a waterfall display: the power spectrum of the audio between `lowHz` and `highHz` in
// `columns` equal steps, `rowsPerSecond` rows a second, each value in dB (a full-scale sine reads
// about 0 dB in its column). Resolution is a few Hz, fine enough to tell two CW signals apart.
class WaterfallRows {
 public:
  // Values out of range are clamped: rates to 8..192 kHz, the band into 0..rate/2, at least one
  // column and one row a second.
  WaterfallRows(int sampleRate, double lowHz, double highHz, int columns, double rowsPerSecond);
  ~WaterfallRows();
  WaterfallRows(const WaterfallRows&) = delete;
  WaterfallRows& operator=(const WaterfallRows&) = delete;

  double LowHz() const { return lowHz_; }
  double HighHz() const { return highHz_; }
  int Columns() const { return columns_; }

  // Appends to `rows` a row for each row time that `samples` (mono) complete.
  void Process(std::span<const float> samples, std::vector<std::vector<float>>& rows);

 private:
  void AppendRow(std::vector<std::vector<float>>& rows);

  double lowHz_;
  double highHz_;
  int columns_;
  int fftSize_;
  double binHz_;
  int hop_;
  std::vector<float> window_;
  std::vector<float> history_;  // the last fftSize_ samples, oldest first
  int sinceRow_ = 0;
  float* fftInput_ = nullptr;
  void* fftOutput_ = nullptr;
  void* plan_ = nullptr;
  double scale_ = 1.0;
};

}  // namespace korvatelis
