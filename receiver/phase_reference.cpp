#include "receiver/phase_reference.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvatelis {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// How fast the drift rate may change (Hz^2/s^3). A satellite's Doppler turns smoothly; a larger
// value follows sharper turns but lets noise bend the phase at low SNR.
constexpr double kDriftChange = 1.0;
// Where a stretch starts: the phase unknown, the tracker's frequency good to a few hertz, the drift
// within some 20 Hz/s.
constexpr double kStartPhaseVariance = 3.0;
constexpr double kStartFrequencyVariance = 9.0;
constexpr double kStartDriftVariance = 400.0;
// Past this phase variance (rad^2) nothing is known any more: start afresh at the next tick, before
// the covariance grows beyond what arithmetic can hold.
constexpr double kForgottenVariance = 100.0;
constexpr double kLeastVariance = 1e-4;
constexpr double kUnsurePhaseVariance = 0.5;
// The filter has lost the tone when the last so many key-down ticks, turned back by the phase it
// predicted for them, no longer add up: their in-phase part over their magnitude is about 1 while
// it holds and 0 once lost. A drift that turns at once, far faster than the drift rate may change,
// loses it so, and without this it would never find the tone again: every tick still measures, so
// its covariance stays small.
constexpr double kLostShare = 0.25;
constexpr std::size_t kLostTicks = 64;

using Matrix = std::array<double, 9>;

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix c{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) c[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
    }
  }
  return c;
}

Matrix Transposed(const Matrix& a) {
  Matrix c{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) c[i * 3 + j] = a[j * 3 + i];
  }
  return c;
}

// Nothing when `m` is singular or not finite.
bool Invert(const Matrix& m, Matrix& inverse) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
  const double minorA = e * i - f * h;
  const double minorB = f * g - d * i;
  const double minorC = d * h - e * g;
  const double determinant = a * minorA + b * minorB + c * minorC;
  if (!std::isfinite(determinant) || determinant <= 0.0) return false;
  inverse = {minorA, c * h - b * i, b * f - c * e, minorB, a * i - c * g, c * d - a * f, minorC, b * g - a * h, a * e - b * d};
  for (double& value : inverse) value /= determinant;
  return true;
}

Matrix Symmetric(const Matrix& m) {
  Matrix s = m;
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) s[i * 3 + j] = s[j * 3 + i] = 0.5 * (m[i * 3 + j] + m[j * 3 + i]);
  }
  return s;
}

}  // namespace

PhaseReference::PhaseReference(double tickSeconds) : tickSeconds_(tickSeconds) {
  const double dt = tickSeconds;
  transition_ = {1.0, kTwoPi * dt, 0.0, 0.0, 1.0, dt, 0.0, 0.0, 1.0};
  transitionTransposed_ = Transposed(transition_);
  // White noise on the drift rate, integrated into frequency and phase.
  const double q = kDriftChange;
  const double dt2 = dt * dt;
  const double dt3 = dt2 * dt;
  processNoise_ = {q * kTwoPi * kTwoPi * dt3 * dt2 / 20.0, q * kTwoPi * dt2 * dt2 / 8.0, q * kTwoPi * dt3 / 6.0,
                   q * kTwoPi * dt2 * dt2 / 8.0,           q * dt3 / 3.0,               q * dt2 / 2.0,
                   q * kTwoPi * dt3 / 6.0,                 q * dt2 / 2.0,               q * dt};
}

void PhaseReference::Add(std::complex<float> phasor, double mixHz, bool locked, bool keyDown, double amplitude,
                         double noiseVariance) {
  Step step;
  step.mixHz = std::isfinite(mixHz) ? mixHz : 0.0;
  step.locked = locked;
  if (!locked) {
    steps_.push_back(step);
    return;
  }
  State x{};
  Matrix p{};
  const std::complex<double> z(phasor);
  const bool measures = keyDown && std::isfinite(z.real()) && std::isfinite(z.imag()) && std::isfinite(amplitude) &&
                        amplitude > 0.0 && std::isfinite(noiseVariance) && noiseVariance > 0.0;
  const bool carriesOver = !steps_.empty() && steps_.back().locked &&
                           steps_.back().filteredCovariance[0] < kForgottenVariance && !HasLostTheTone(z, measures, amplitude, noiseVariance);
  if (carriesOver) {
    Step& before = steps_.back();
    x = Predicted(before);
    p = Multiply(Multiply(transition_, before.filteredCovariance), transitionTransposed_);
    for (std::size_t i = 0; i < p.size(); ++i) p[i] += processNoise_[i];
    Matrix predictedInverse{};
    before.smoothable = Invert(p, predictedInverse);
    if (before.smoothable) {
      before.smootherGain = Multiply(Multiply(before.filteredCovariance, transitionTransposed_), predictedInverse);
    }
  } else {
    step.first = true;
    recentKeyDown_.clear();
    recentInPhase_ = 0.0;
    recentMagnitude_ = 0.0;
    x = {0.0, step.mixHz, 0.0};
    p = {kStartPhaseVariance, 0.0, 0.0, 0.0, kStartFrequencyVariance, 0.0, 0.0, 0.0, kStartDriftVariance};
  }
  step.predicted = x;
  step.predictedCovariance = p;
  if (measures) {
    // Only the phase is measured: the part of the phasor across the predicted one, which grows
    // with the phase error as the amplitude times its sine.
    const double magnitude = MeasuredMagnitude(z, amplitude, noiseVariance);
    // While the phase is still unknown the whole angle is taken: the sine would hold a phase half
    // a turn off where it stands.
    const std::complex<double> turned = z * std::polar(1.0, -x[0]);
    const double across = p[0] > kUnsurePhaseVariance ? magnitude * std::arg(turned) : turned.imag();
    const double innovationVariance = magnitude * magnitude * p[0] + noiseVariance / 2.0;
    const State gain{p[0] * magnitude / innovationVariance, p[3] * magnitude / innovationVariance,
                     p[6] * magnitude / innovationVariance};
    for (int i = 0; i < 3; ++i) x[i] += gain[i] * across;
    Matrix updated = p;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) updated[i * 3 + j] -= gain[i] * magnitude * p[j];
    }
    p = Symmetric(updated);
  }
  step.filtered = x;
  step.filteredCovariance = p;
  step.smoothed = x;
  step.smoothedCovariance = p;
  steps_.push_back(step);
}

PhaseReference::State PhaseReference::Predicted(const Step& before) const {
  const State& was = before.filtered;
  return {std::remainder(was[0] + kTwoPi * tickSeconds_ * (was[1] - before.mixHz), kTwoPi), was[1] + tickSeconds_ * was[2],
          was[2]};
}

// A tone clearly stronger than the amplitude given (a level still settling) is taken at its own
// magnitude: too small an amplitude would overcorrect the phase and set it swinging.
double PhaseReference::MeasuredMagnitude(std::complex<double> phasor, double amplitude, double noiseVariance) {
  return std::max(amplitude, std::abs(phasor) - std::sqrt(noiseVariance));
}

bool PhaseReference::HasLostTheTone(std::complex<double> phasor, bool measures, double amplitude, double noiseVariance) {
  if (!measures || steps_.empty()) return false;
  const Step& before = steps_.back();
  // Until the phase is known, there is nothing to lose.
  if (!before.locked || before.filteredCovariance[0] >= kUnsurePhaseVariance) return false;
  const double inPhase = (phasor * std::polar(1.0, -Predicted(before)[0])).real();
  const double magnitude = MeasuredMagnitude(phasor, amplitude, noiseVariance);
  recentKeyDown_.emplace_back(inPhase, magnitude);
  recentInPhase_ += inPhase;
  recentMagnitude_ += magnitude;
  if (recentKeyDown_.size() > kLostTicks) {
    recentInPhase_ -= recentKeyDown_.front().first;
    recentMagnitude_ -= recentKeyDown_.front().second;
    recentKeyDown_.pop_front();
  }
  return recentKeyDown_.size() == kLostTicks && recentInPhase_ < kLostShare * recentMagnitude_;
}

void PhaseReference::Refine(std::int64_t from) {
  if (steps_.size() < 2) return;
  const std::size_t newest = steps_.size() - 1;
  steps_[newest].smoothed = steps_[newest].filtered;
  steps_[newest].smoothedCovariance = steps_[newest].filteredCovariance;
  const std::size_t oldest = static_cast<std::size_t>(std::clamp<std::int64_t>(from - firstTick_, 0, static_cast<std::int64_t>(newest)));
  for (std::size_t j = newest; j-- > oldest;) {
    Step& step = steps_[j];
    const Step& next = steps_[j + 1];
    step.smoothed = step.filtered;
    step.smoothedCovariance = step.filteredCovariance;
    if (!step.smoothable || next.first) continue;
    const Matrix& gain = step.smootherGain;
    const State difference{next.smoothed[0] - next.predicted[0], next.smoothed[1] - next.predicted[1],
                           next.smoothed[2] - next.predicted[2]};
    Matrix covarianceDifference{};
    for (std::size_t i = 0; i < covarianceDifference.size(); ++i) {
      covarianceDifference[i] = next.smoothedCovariance[i] - next.predictedCovariance[i];
    }
    const Matrix correction = Multiply(Multiply(gain, covarianceDifference), Transposed(gain));
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 3; ++k) step.smoothed[i] += gain[i * 3 + k] * difference[k];
    }
    for (std::size_t i = 0; i < correction.size(); ++i) step.smoothedCovariance[i] += correction[i];
  }
}

PhaseEstimate PhaseReference::At(std::int64_t tick) const {
  if (tick < firstTick_ || tick >= End()) return {};
  const Step& step = steps_[static_cast<std::size_t>(tick - firstTick_)];
  if (!step.locked || !std::isfinite(step.smoothed[0]) || !std::isfinite(step.smoothedCovariance[0])) return {};
  PhaseEstimate estimate;
  estimate.phase = std::remainder(step.smoothed[0], kTwoPi);
  estimate.certainty = 1.0 / std::max(kLeastVariance, step.smoothedCovariance[0]);
  return estimate;
}

void PhaseReference::DropBefore(std::int64_t tick) {
  const std::int64_t drop = std::clamp<std::int64_t>(tick - firstTick_, 0, static_cast<std::int64_t>(steps_.size()));
  steps_.erase(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(drop));
  firstTick_ += drop;
}

}  // namespace korvatelis
