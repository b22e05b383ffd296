#include "receiver/speed_tracker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

namespace korvatelis {

namespace {

constexpr double kDitSecondsAtOneWpm = 1.2;  // PARIS: 50 units a word
constexpr double kFastestWpm = 40.0;
constexpr double kSlowestWpm = 8.0;
constexpr double kDefaultWpm = 32.0;  // fast: smoothing for a slow start would merge fast elements
constexpr std::size_t kRunsForUnit = 30;  // the newest runs, so the unit follows a change of speed
constexpr std::size_t kRunsKept = 60;     // more to tell a third of the unit from the unit
constexpr std::size_t kRunsBeforeEstimate = 8;
constexpr std::size_t kRunsToSettle = 24;
constexpr double kCostCap = 0.6;     // a run that fits nothing (noise) costs no more than this
constexpr int kCandidates = 64;
constexpr double kContinuityWeight = 4.0;
constexpr double kAliasFactor = 3.0;    // dits read as dahs, element gaps as letter gaps
constexpr double kAliasCostShare = 0.5;
constexpr double kAliasMostCost = 0.2;
// Three-unit runs are the ones a spread is measured on: a dit's length depends most on the decision's
// edges, a word gap's on the sender's pauses.
constexpr double kThreeUnitShortest = 2.0;
constexpr double kThreeUnitLongest = 4.5;
constexpr std::size_t kStraysKept = 128;
constexpr std::size_t kStraysForSpread = 32;
// Hand keying within a fifth strays by a tenth (median |log|); a sender straying by 0.07 or less
// keys twice as evenly, in variance, and counts as a keyer.
constexpr double kHandStray = 0.1;

constexpr std::array<double, 2> kMarkUnits{1.0, 3.0};
constexpr std::array<double, 3> kGapUnits{1.0, 3.0, 7.0};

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
  AddStray(ticks);
  runs_.push_back({ticks, true});
  Update();
}

void SpeedTracker::AddGap(double ticks) {
  // Pauses longer than a word gap say nothing about the speed.
  if (ticks > 10.0 * longest_) return;
  AddStray(ticks);
  runs_.push_back({ticks, false});
  Update();
}

void SpeedTracker::Update() {
  while (runs_.size() > kRunsKept) runs_.pop_front();
  if (runs_.size() < kRunsBeforeEstimate) return;
  const std::deque<Run> recent(runs_.end() - static_cast<std::ptrdiff_t>(std::min(runs_.size(), kRunsForUnit)), runs_.end());
  double bestCost = 0.0;
  double bestUnit = unit_;
  const double ratio = std::pow(longest_ / shortest_, 1.0 / (kCandidates - 1));
  double unit = shortest_;
  for (int candidate = 0; candidate < kCandidates; ++candidate, unit *= ratio) {
    // Runs of dits alone fit a third of the unit as well as the unit: once known, stay near it.
    const double cost = (Settled() ? kContinuityWeight * std::abs(std::log(unit / unit_)) : 0.0) + Cost(recent, unit);
    if (candidate == 0 || cost < bestCost) {
      bestCost = cost;
      bestUnit = unit;
    }
  }
  unit_ = std::clamp(Refined(recent, bestUnit), shortest_, longest_);
  CheckSlowerAlias();
}

void SpeedTracker::AddStray(double ticks) {
  if (!Settled()) return;  // lengths against a unit still far off say nothing of the sender
  const double multiple = ticks / unit_;
  if (!(multiple > kThreeUnitShortest && multiple < kThreeUnitLongest)) return;
  threeUnitStrays_.push_back(std::abs(std::log(multiple / 3.0)));
  if (threeUnitStrays_.size() > kStraysKept) threeUnitStrays_.pop_front();
  if (threeUnitStrays_.size() < kStraysForSpread) return;
  std::vector<double> strays(threeUnitStrays_.begin(), threeUnitStrays_.end());
  const auto middle = strays.begin() + static_cast<std::ptrdiff_t>(strays.size() / 2);
  std::nth_element(strays.begin(), middle, strays.end());
  const double ratio = kHandStray / std::max(*middle, kHandStray / 2.0);
  evenness_ = std::clamp(ratio * ratio - 1.0, 0.0, 1.0);
}

double SpeedTracker::Cost(const std::deque<Run>& runs, double unit) {
  double cost = 0.0;
  for (const Run& run : runs) {
    if (run.ticks > 0.0) cost += run.mark ? FitCost(run.ticks, unit, kMarkUnits) : FitCost(run.ticks, unit, kGapUnits);
  }
  return cost;
}

double SpeedTracker::MeanCost(const std::deque<Run>& runs, double unit) {
  const auto count = std::ranges::count_if(runs, [](const Run& run) { return run.ticks > 0.0; });
  return count > 0 ? Cost(runs, unit) / static_cast<double>(count) : kCostCap;
}

double SpeedTracker::Refined(const std::deque<Run>& runs, double unit) {
  double sum = 0.0;
  double count = 0.0;
  for (const Run& run : runs) {
    if (run.ticks <= 0.0) continue;
    const double multiple = run.ticks / unit;
    const double nearest = run.mark ? (multiple < 1.8 ? 1.0 : 3.0) : (multiple < 1.8 ? 1.0 : multiple < 5.0 ? 3.0 : 7.0);
    if (std::abs(std::log(multiple / nearest)) > kCostCap) continue;
    sum += run.ticks / nearest;
    count += 1.0;
  }
  return count > 0.0 ? sum / count : unit;
}

std::deque<SpeedTracker::Run> SpeedTracker::Merged(const std::deque<Run>& runs, double unit) {
  std::deque<Run> merged;
  for (const Run& run : runs) {
    if (!merged.empty() && (run.mark == merged.back().mark || run.ticks < kLeastRunUnits * unit)) {
      merged.back().ticks += run.ticks;
    } else {
      merged.push_back(run);
    }
  }
  return merged;
}

// A weak slow signal, decided with the short window of a fast unit, falls apart into fragments, and
// its dits and element gaps fit dahs and letter gaps of a third of the unit: the window stays short
// and the wrong unit holds. Seen with three times the unit, as a detector of that speed would
// see them, such runs fit far better; a fast signal's runs seen that way run together into lengths
// that fit nothing.
void SpeedTracker::CheckSlowerAlias() {
  const double slower = kAliasFactor * unit_;
  if (slower > longest_) return;
  std::deque<Run> merged = Merged(runs_, slower);
  if (merged.size() < kRunsToSettle) return;
  const double slowerCost = MeanCost(merged, slower);
  if (slowerCost > kAliasMostCost || slowerCost > kAliasCostShare * MeanCost(Merged(runs_, unit_), unit_)) return;
  runs_ = std::move(merged);
  unit_ = std::clamp(Refined(runs_, slower), shortest_, longest_);
  threeUnitStrays_.clear();  // measured against the wrong unit
  evenness_ = 0.0;
}

}  // namespace korvatelis
