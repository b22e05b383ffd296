#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "receiver/beacon_line.h"
#include "receiver/cw_receiver.h"
#include "testaudio/synthetic_beacon.h"

namespace korvatelis {

// A line and how much audio had been fed (seconds) when the receiver gave it.
struct TimedLine {
  BeaconLine line;
  double seconds = 0.0;
};

// Feeds `samples` to a receiver in blocks of `blockSeconds`, as a sound card delivers them, and
// notes when each line comes out; lines that only Finish() gives are timed at the end of the audio.
std::vector<TimedLine> ReceiveLive(std::span<const float> samples, int sampleRate, double blockSeconds,
                                   const ReceiverHints& hints = {});

// For each of `frames` (in the order `text` sends them): the audio time from the end of the frame's
// last element to its line, when `text` is keyed under `conditions` (without timing jitter, whose
// element times are not known here) and received live in blocks of `blockSeconds`; nullopt where the
// frame never came out exactly.
std::vector<std::optional<double>> FrameLatencies(const std::vector<std::string>& frames, const std::string& text,
                                                  const KeyingConditions& conditions, double blockSeconds);

}  // namespace korvatelis
