#pragma once

namespace korvatelis {

// A value axis a person reads at a glance: from min to max in steps of `step`, every tick a round
// number.
struct ValueScale {
  double min = 0;
  double max = 1;
  double step = 0.25;
  int decimals = 2;         // digits after the decimal point (or of the mantissa) a tick label needs
  bool scientific = false;  // labels in scientific notation: the numbers are too large or too small to write out
};

// The scale for values from `low` to `high`. It depends on nothing else, so the same values always
// give the same axis. The extreme values sit a little inside the range, never on its edge; a single
// value gets a range around it. With `wholeSteps` every tick is a whole number. Labels get at least
// `minimumDecimals` decimals. Any finite values give a finite range; non-finite ones, or low > high,
// give the scale of the values 0 and 1.
ValueScale NiceValueScale(double low, double high, bool wholeSteps, int minimumDecimals);

}  // namespace korvatelis
