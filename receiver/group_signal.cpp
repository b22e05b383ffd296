/*
 * Joins two consecutive group signals into one stretch to be read again as one group. The second
 * signal's evidence is copied in at its tick offset from the first's start and its marks are
 * shifted by that offset. Any hole between the two is filled with the mean key-up evidence of
 * both, and the joined signal takes the second's unit, evenness and following mark.
 */
#include "receiver/group_signal.h"

#include <algorithm>
#include <cmath>

namespace korvatelis {

namespace {

// No gap inside a frame is this long; signals further apart are no pieces of one group.
constexpr double kMostSilenceUnits = 14.0;

// Sum and count of the evidence of the ticks outside every mark.
void AddKeyUpEvidence(const GroupSignal& signal, double& sum, double& count) {
  int tick = 0;
  const int size = static_cast<int>(signal.keyDown.size());
  const auto addUntil = [&](int end) {
    for (end = std::min(end, size); tick < end; ++tick) {
      sum += signal.keyDown[static_cast<std::size_t>(tick)];
      count += 1.0;
    }
  };
  for (const GroupSignal::Mark& mark : signal.marks) {
    addUntil(mark.start);
    // Moving the cursor to the mark's end, never backward and clipped to the size, keeps out
    // key-down ticks and counts no tick twice.
    tick = std::max(tick, std::min(mark.end, size));
  }
  addUntil(size);
}

}  // namespace

GroupSignal JoinedSignal(const GroupSignal& first, const GroupSignal& second) {
  if (first.keyDown.empty() || second.keyDown.empty() || second.firstTick < first.firstTick) return {};
  const std::int64_t offset = second.firstTick - first.firstTick;
  const double hole = static_cast<double>(offset) - static_cast<double>(first.keyDown.size());
  const auto unitOf = [](const GroupSignal& signal) {
    return std::isfinite(signal.unitTicks) ? std::max(1.0, signal.unitTicks) : 1.0;
  };
  // The limit is in ticks at the larger unit: with units of 15 and 20 ticks, a hole of up to 280
  // ticks still joins.
  if (hole > kMostSilenceUnits * std::max(unitOf(first), unitOf(second))) return {};
  GroupSignal joined = first;
  const auto secondEnd = static_cast<std::size_t>(offset) + second.keyDown.size();
  if (static_cast<std::size_t>(offset) > first.keyDown.size()) {
    double sum = 0.0;
    double count = 0.0;
    AddKeyUpEvidence(first, sum, count);
    AddKeyUpEvidence(second, sum, count);
    joined.keyDown.resize(static_cast<std::size_t>(offset), count > 0.0 ? static_cast<float>(sum / count) : 0.0F);
  }
  // When the second starts inside the first, its evidence overwrites the first's from the offset
  // on, while the first's marks stay.
  joined.keyDown.resize(std::max(joined.keyDown.size(), secondEnd));
  std::copy(second.keyDown.begin(), second.keyDown.end(), joined.keyDown.begin() + offset);
  for (const GroupSignal::Mark& mark : second.marks) {
    joined.marks.push_back({mark.start + static_cast<int>(offset), mark.end + static_cast<int>(offset)});
  }
  joined.markStartAfter = second.markStartAfter;
  joined.unitTicks = second.unitTicks;
  joined.evenness = second.evenness;
  return joined;
}

}  // namespace korvatelis
