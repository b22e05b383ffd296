#include "receiver/speed_tracker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace korvatelis {

namespace {

constexpr double kDitSecondsAtOneWpm = 1.2;  // PARIS: 50 units a word
constexpr double kFastestWpm = 40.0;
constexpr double kSlowestWpm = 8.0;
constexpr double kDefaultWpm = 32.0;  // fast: smoothing for a slow start would merge fast elements
constexpr std::size_t kRunsKept = 30;
constexpr std::size_t kRunsBeforeEstimate = 8;
constexpr std::size_t kRunsToSettle = 24;
constexpr double kCostCap = 0.6;     // a run that fits nothing (noise) costs no more than this
constexpr int kCandidates = 64;
constexpr double kContinuityWeight = 4.0;

double FitCost(double ticks, double unit, std::span<const double> multiples) {
  double best = kCostCap;
  for (const double multiple : multiples) best = std::min(best, std::abs(std::log(ticks / (unit * multiple))));
  return best;
}

}  // namespace

SpeedTracker::SpeedTracker(double tickSeconds, std::optional<double> wordsPerMinute)
    : shortest_(kDitSecondsAtOneWpm / kFastestWpm / tickSeconds),
      longest_(kDitSecondsAtOneWpm / kSlowestWpm / tickSeconds),
      unit_(std::clamp(kDitSecondsAtOneWpm / wordsPerMinute.value_or(kDefaultWpm) / tickSeconds, shortest_, longest_)) {}

bool SpeedTracker::Settled() const { return runs_.size() >= kRunsToSettle; }

void SpeedTracker::AddMark(double ticks) {
  runs_.push_back({ticks, true});
  Update();
}

void SpeedTracker::AddGap(double ticks) {
  // Pauses longer than a word gap say nothing about the speed.
  if (ticks > 10.0 * longest_) return;
  runs_.push_back({ticks, false});
  Update();
}

void SpeedTracker::Update() {
  while (runs_.size() > kRunsKept) runs_.pop_front();
  if (runs_.size() < kRunsBeforeEstimate) return;
  static constexpr std::array<double, 2> kMarkUnits{1.0, 3.0};
  static constexpr std::array<double, 3> kGapUnits{1.0, 3.0, 7.0};
  double bestCost = 0.0;
  double bestUnit = unit_;
  const double ratio = std::pow(longest_ / shortest_, 1.0 / (kCandidates - 1));
  double unit = shortest_;
  for (int candidate = 0; candidate < kCandidates; ++candidate, unit *= ratio) {
    // Runs of dits alone fit a third of the unit as well as the unit: once known, stay near it.
    double cost = Settled() ? kContinuityWeight * std::abs(std::log(unit / unit_)) : 0.0;
    for (const Run& run : runs_) {
      if (run.ticks <= 0.0) continue;
      cost += run.mark ? FitCost(run.ticks, unit, kMarkUnits) : FitCost(run.ticks, unit, kGapUnits);
    }
    if (candidate == 0 || cost < bestCost) {
      bestCost = cost;
      bestUnit = unit;
    }
  }
  // Refine between the grid points with the mean unit of the runs that fit the winner.
  double sum = 0.0;
  double count = 0.0;
  for (const Run& run : runs_) {
    if (run.ticks <= 0.0) continue;
    const double multiple = run.ticks / bestUnit;
    const double nearest = run.mark ? (multiple < 1.8 ? 1.0 : 3.0) : (multiple < 1.8 ? 1.0 : multiple < 5.0 ? 3.0 : 7.0);
    if (std::abs(std::log(multiple / nearest)) > kCostCap) continue;
    sum += run.ticks / nearest;
    count += 1.0;
  }
  if (count > 0.0) bestUnit = sum / count;
  unit_ = std::clamp(bestUnit, shortest_, longest_);
}

}  // namespace korvatelis
