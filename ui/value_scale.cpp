#include "ui/value_scale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvatelis {

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
constexpr int kMostTicks = 12;  // more can only come from rounding trouble at the limits of double
constexpr int kMostDecimals = 15;

double Clamped(double value) { return std::clamp(value, -kLargest, kLargest); }

// Half of high - low, which never overflows.
double HalfSpan(double low, double high) { return high / 2 - low / 2; }

int StepCount(double min, double max, double step) { return static_cast<int>(std::lround(max / step - min / step)); }

}  // namespace

ValueScale NiceValueScale(double low, double high, bool wholeSteps, int minimumDecimals) {
  if (!std::isfinite(low) || !std::isfinite(high) || low > high) {
    low = 0;
    high = 1;
  }
  if (low == high) {  // a flat line still needs a range to sit in, wide enough to exist at its size
    const double spread = std::max(1.0, std::abs(low) / 100);
    low = Clamped(low - spread);
    high = Clamped(high + spread);
  }
  // A margin of a twelfth of the half span (about 4 % of the span) on each side keeps the points on
  // the extremes whole instead of cut by the plot's edge.
  const double margin = HalfSpan(low, high) / 12;
  const double paddedLow = Clamped(low - margin);
  const double paddedHigh = Clamped(high + margin);

  // About four steps over the range, each 1, 2, 2.5 or 5 times a power of ten.
  const double rawStep = HalfSpan(paddedLow, paddedHigh) / 2;
  const double magnitude = std::pow(10.0, std::floor(std::log10(rawStep)));
  double mantissa = 10;
  for (const double candidate : {1.0, 2.0, 2.5, 5.0}) {
    if (wholeSteps && candidate == 2.5 && magnitude < 10) continue;  // 2.5 is no whole step
    if (candidate * magnitude >= rawStep) {
      mantissa = candidate;
      break;
    }
  }
  double step = mantissa * magnitude;
  if (wholeSteps && step < 1) {
    step = 1;
    mantissa = 1;
  }

  ValueScale scale;
  scale.step = step;
  scale.min = Clamped(std::floor(paddedLow / step) * step);
  scale.max = Clamped(std::ceil(paddedHigh / step) * step);
  const int steps = StepCount(scale.min, scale.max, step);
  if (!(scale.min < scale.max) || steps < 1 || steps > kMostTicks) {
    // Values too close together for round ticks at their size: the padded range in four plain steps.
    scale.min = paddedLow;
    scale.max = paddedHigh;
    scale.step = HalfSpan(paddedLow, paddedHigh) / 2;
  }

  const int stepExponent = static_cast<int>(std::floor(std::log10(scale.step)));
  const int halfStepDigit = mantissa == 2.5 ? 1 : 0;
  const double largest = std::max(std::abs(scale.min), std::abs(scale.max));
  scale.scientific = largest >= 1e10 || (!wholeSteps && scale.step < 1e-6);
  if (scale.scientific) {
    const int largestExponent = static_cast<int>(std::floor(std::log10(largest)));
    scale.decimals = std::clamp(largestExponent - stepExponent + halfStepDigit, 0, kMostDecimals);
  } else {
    scale.decimals = std::clamp(std::max(minimumDecimals, -stepExponent + halfStepDigit), 0, kMostDecimals);
  }
  return scale;
}

}  // namespace korvatelis
