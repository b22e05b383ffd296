/*
 * Feeds each sound-card block to three consumers: an RMS level in dBFS, waterfall rows passed on
 * to their sink, and the CW receiver. Setting the tone flushes the current receiver and builds a
 * new one from manualToneHz_. The receiver's callbacks capture this and read sinks_ when they
 * fire.
 */
#include "receiver/live_decoder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvatelis {

namespace {

// Floor for silent or all-non-finite blocks.
constexpr double kQuietestDbfs = -200.0;

}  // namespace

LiveDecoder::LiveDecoder(int sampleRate, Sinks sinks)
    : sampleRate_(sampleRate),
      sinks_(std::move(sinks)),
      waterfallRows_(sampleRate, kWaterfallLowHz, kWaterfallHighHz, kWaterfallColumns, kWaterfallRowsPerSecond),
      receiver_(MakeReceiver()) {}

std::unique_ptr<CwReceiver> LiveDecoder::MakeReceiver() const {
  ReceiverHints hints;
  hints.toneHz = manualToneHz_;
  // Empty sink functions are skipped, so any sink may be left unset.
  auto receiver = std::make_unique<CwReceiver>(sampleRate_, hints, [this](BeaconLine line) {
    if (sinks_.line) sinks_.line(std::move(line));
  });
  receiver->ObserveGroups([this](const GroupReading& group) {
    if (sinks_.group) sinks_.group(group);
  });
  return receiver;
}

void LiveDecoder::Process(std::span<const float> samples) {
  if (samples.empty()) return;
  double sum = 0.0;
  // Non-finite samples add nothing but still count in the mean's denominator.
  for (float sample : samples) sum += std::isfinite(sample) ? static_cast<double>(sample) * sample : 0.0;
  const double meanSquare = sum / static_cast<double>(samples.size());
  // Example: a full-scale sine has mean square 0.5, which gives 10*log10(0.5) = -3.01 dB.
  levelDbfs_ = meanSquare > 0.0 ? std::max(kQuietestDbfs, 10.0 * std::log10(meanSquare)) : kQuietestDbfs;
  rows_.clear();
  waterfallRows_.Process(samples, rows_);
  if (sinks_.waterfallRow) {
    // Rows are moved out; rows_ is cleared before the next block refills it.
    for (std::vector<float>& row : rows_) sinks_.waterfallRow(std::move(row));
  }
  receiver_->Process(samples);
}

void LiveDecoder::Finish() { receiver_->Finish(); }

void LiveDecoder::SetTone(std::optional<double> toneHz) {
  // A non-finite tone is taken as nullopt, so the band is searched again.
  if (toneHz && !std::isfinite(*toneHz)) toneHz.reset();
  // Flushing first delivers the old receiver's text. manualToneHz_ must be set before MakeReceiver
  // reads it.
  receiver_->Finish();
  manualToneHz_ = toneHz;
  receiver_ = MakeReceiver();
}

LiveStatus LiveDecoder::Status() const {
  LiveStatus status;
  status.levelDbfs = levelDbfs_;
  status.receiver = receiver_->Status();
  status.manualToneHz = manualToneHz_;
  return status;
}

}  // namespace korvatelis
