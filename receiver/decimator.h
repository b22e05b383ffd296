#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace korvatelis {

// Low-pass filters and keeps every factor-th sample, so a fast recording shrinks to the few kHz a
// CW tone needs. The filter (windowed sinc, cut at half the output rate) keeps the band below about
// 0.37 of the output rate flat.
class Decimator {
 public:
  // `factor` below 1 reads as 1 (samples pass unchanged).
  explicit Decimator(int factor);

  int Factor() const { return factor_; }

  // Appends the output samples that `input` completes to `output`.
  void Process(std::span<const float> input, std::vector<float>& output);

 private:
  int factor_;
  std::vector<float> taps_;
  std::vector<float> buffer_;  // input not yet fully used, starting at the next output's first tap
};

// The decimation factor that brings `sampleRate` to between 8 and 16 kHz (1 for slower rates).
int DecimationFactorFor(int sampleRate);

}  // namespace korvatelis
