/*
 * Lowers the sample rate by a whole factor. The constructor builds one normalized windowed-sinc
 * low-pass, and Process runs it at every factor-th input position. Process works over a buffer
 * that carries leftover input between calls, so the output does not depend on how the input is
 * split into blocks.
 */
#include "receiver/decimator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace korvatelis {

namespace {

constexpr int kTapsPerFactor = 12;
constexpr int kTargetRate = 8000;

}  // namespace

// Rounds down: 48000 Hz gives 6, 44100 gives 5 (8820 Hz out), and anything under 16000 gives 1.
int DecimationFactorFor(int sampleRate) { return std::max(1, sampleRate / kTargetRate); }

Decimator::Decimator(int factor) : factor_(std::max(1, factor)) {
  if (factor_ == 1) return;
  // The length is odd, so a centre tap exists; output lags input by 6*factor input samples, which
  // is six output samples.
  const int length = kTapsPerFactor * factor_ + 1;
  const double middle = (length - 1) / 2.0;
  const double cutoff = 0.5 / factor_;  // in cycles per input sample
  double sum = 0.0;
  taps_.resize(static_cast<std::size_t>(length));
  for (int n = 0; n < length; ++n) {
    const double x = n - middle;
    const double sinc = x == 0.0 ? 2.0 * cutoff : std::sin(2.0 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
    // Hann window over positions 1..length out of length+1, so no tap is zero.
    const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (n + 1) / (length + 1));
    taps_[static_cast<std::size_t>(n)] = static_cast<float>(sinc * hann);
    sum += sinc * hann;
  }
  // Unit gain at DC, so levels pass unchanged.
  for (float& tap : taps_) tap = static_cast<float>(tap / sum);
}

void Decimator::Process(std::span<const float> input, std::vector<float>& output) {
  if (factor_ == 1) {
    output.insert(output.end(), input.begin(), input.end());
    return;
  }
  buffer_.insert(buffer_.end(), input.begin(), input.end());
  const std::size_t length = taps_.size();
  const std::size_t step = static_cast<std::size_t>(factor_);
  std::size_t start = 0;
  for (; start + length <= buffer_.size(); start += step) {
    const float* x = buffer_.data() + start;
    // Four partial sums: with one, every tap waits for the sum of the taps before it.
    std::array<float, 4> sums{};
    std::size_t k = 0;
    for (; k + sums.size() <= length; k += sums.size()) {
      for (std::size_t lane = 0; lane < sums.size(); ++lane) sums[lane] += taps_[k + lane] * x[k + lane];
    }
    for (; k < length; ++k) sums[0] += taps_[k] * x[k];
    output.push_back((sums[0] + sums[1]) + (sums[2] + sums[3]));
  }
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(std::min(start, buffer_.size())));
}

}  // namespace korvatelis
