/*
 * Runs audio through a chain of stages: decimator, tone detector, level tracker, group collector,
 * line assembler. Process cleans and decimates each block, turns it into keying ticks, and passes
 * every tick through the levels into the collector. The collector hands finished groups to the
 * assembler. Finish flushes each stage into the next in that same order, and Status derives tone,
 * speed and SNR from the last tick and the stages' state.
 */
#include "receiver/cw_receiver.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "receiver/audio_file_reader.h"

namespace korvatelis {

namespace {

constexpr float kLargestSample = 1e6F;
constexpr double kWordsPerMinuteUnitSeconds = 1.2;  // "PARIS " is 50 units
constexpr double kSnrBandwidthHz = 2500.0;          // the usual amateur measure

int SupportedRate(int sampleRate) { return std::clamp(sampleRate, kLowestSampleRate, kHighestSampleRate); }

}  // namespace

// The rate is clamped to 8000..192000 Hz, so any rate still builds a working chain.
CwReceiver::CwReceiver(int sampleRate, const ReceiverHints& hints, LineSink sink)
    : decimator_(DecimationFactorFor(SupportedRate(sampleRate))),
      detector_(static_cast<double>(SupportedRate(sampleRate)) / decimator_.Factor(), hints.toneHz),
      levels_(detector_.TickSeconds(), detector_.WindowTicks(), detector_.PhasorNoiseShare()),
      assembler_(std::move(sink)),
      collector_(detector_.TickSeconds(), hints.wordsPerMinute,
                 [this](ReceivedGroup group) {
                   // The observer sees the group's free flag before the group is moved into the
                   // assembler.
                   if (groupObserver_) groupObserver_(group.free);
                   assembler_.Add(std::move(group));
                 },
                 [this] { return assembler_.NextGroupEndsFrame(); }) {
  levels_.SetUnitTicks(collector_.UnitTicks());
}

void CwReceiver::Process(std::span<const float> samples) {
  // A broken float recording may hold NaN, infinity or absurd values; they would poison or overflow
  // every sum after them. Full scale is 1.
  clean_.assign(samples.begin(), samples.end());
  // Non-finite samples become 0 and others are limited to ±1e6.
  for (float& sample : clean_) sample = std::isfinite(sample) ? std::clamp(sample, -kLargestSample, kLargestSample) : 0.0F;
  decimated_.clear();
  decimator_.Process(clean_, decimated_);
  ticks_.clear();
  detector_.Process(decimated_, ticks_);
  TakeTicks();
}

// Remaining detector ticks go through the levels first, then the levels' held states, then the
// collector and assembler flush in that order.
void CwReceiver::Finish() {
  ticks_.clear();
  detector_.Finish(ticks_);
  TakeTicks();
  states_.clear();
  levels_.Finish(states_);
  for (const TickState& state : states_) collector_.Add(state);
  collector_.Finish();
  assembler_.Finish();
}

ReceiverStatus CwReceiver::Status() const {
  ReceiverStatus status;
  status.toneLocked = lastTick_.locked;
  if (status.toneLocked) status.toneHz = lastTick_.toneHz;
  // Speed is 1.2 s divided by the unit length. For example, 6 ticks of 0.01 s give a 0.06 s unit,
  // which is 20 words per minute.
  status.wordsPerMinute = kWordsPerMinuteUnitSeconds / (collector_.UnitTicks() * detector_.TickSeconds());
  const double signalToNoise = levels_.SignalToNoise();
  // The ratio is rescaled from the detector's noise bandwidth to 2500 Hz; a ratio of 100 at 50 Hz
  // gives 100*50/2500 = 2, about 3.0 dB.
  if (signalToNoise > 0.0) status.snrDb = 10.0 * std::log10(signalToNoise * detector_.NoiseBandwidthHz() / kSnrBandwidthHz);
  return status;
}

void CwReceiver::TakeTicks() {
  // When a block yields no ticks, the previous last tick stays.
  if (!ticks_.empty()) lastTick_ = ticks_.back();
  for (const KeyingTick& tick : ticks_) {
    states_.clear();
    levels_.Add(tick, states_);
    for (const TickState& state : states_) collector_.Add(state);
    // After each tick the levels follow the collector's latest unit estimate.
    levels_.SetUnitTicks(collector_.UnitTicks());
  }
}

}  // namespace korvatelis
