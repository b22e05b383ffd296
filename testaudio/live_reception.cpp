/*
 * Test helpers for timing live decoding. ReceiveLive feeds audio to a CwReceiver in fixed blocks
 * and stamps each line with the audio fed so far. FrameLatencies synthesizes a beacon, runs it
 * through ReceiveLive and matches its frames to those lines in order. It uses KeyingSeconds to
 * find when each frame's last element ended.
 */
#include "testaudio/live_reception.h"

#include <algorithm>
#include <cmath>

namespace korvatelis {

std::vector<TimedLine> ReceiveLive(std::span<const float> samples, int sampleRate, double blockSeconds,
                                   const ReceiverHints& hints) {
  std::vector<TimedLine> lines;
  std::size_t fed = 0;
  // The callback reads `fed` by reference, so a line's time is the total audio fed at the moment
  // the receiver delivers it.
  CwReceiver receiver(sampleRate, hints, [&](BeaconLine line) {
    lines.push_back({std::move(line), static_cast<double>(fed) / sampleRate});
  });
  // The block is rounded to whole samples and is at least one sample, so the loop always advances.
  // For example, 0.1 s at 8000 Hz gives 800 samples, and 0 s gives 1.
  const std::size_t block = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(blockSeconds * sampleRate)));
  while (fed < samples.size()) {
    const std::size_t size = std::min(block, samples.size() - fed);
    const std::span<const float> part = samples.subspan(fed, size);
    fed += size;  // a line given during this block comes out when the block has been fed
    receiver.Process(part);
  }
  receiver.Finish();
  return lines;
}

std::vector<std::optional<double>> FrameLatencies(const std::vector<std::string>& frames, const std::string& text,
                                                  const KeyingConditions& conditions, double blockSeconds) {
  KeyingConditions keying = conditions;
  keying.timingJitter = 0.0;
  const std::vector<float> samples = SynthesizeBeacon(text, keying);
  const std::vector<TimedLine> lines = ReceiveLive(samples, keying.sampleRate, blockSeconds);
  std::vector<std::optional<double>> latencies;
  std::size_t sentAt = 0;
  std::size_t lineAt = 0;
  for (const std::string& frame : frames) {
    // The search starts after the previous frame, so a frame sent twice matches its successive
    // occurrences. A frame absent from the text gets nullopt.
    const std::size_t position = text.find(frame, sentAt);
    if (position == std::string::npos) {
      latencies.emplace_back();
      continue;
    }
    sentAt = position + frame.size();
    // The frame's last element ends after the lead silence plus the unjittered keying time of the
    // text up to and including this frame.
    const double end = keying.leadSeconds + KeyingSeconds(text.substr(0, sentAt), keying.wordsPerMinute);
    // Lines come out in the order sent; a frame that is missing leaves the lines after it for the next.
    const auto match = std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(lineAt), lines.end(),
                                    [&](const TimedLine& line) { return line.line.text == frame; });
    if (match == lines.end()) {
      latencies.emplace_back();
      continue;
    }
    lineAt = static_cast<std::size_t>(match - lines.begin()) + 1;
    // A positive value is how many seconds of audio were fed after the frame's last element before
    // its line came out.
    latencies.push_back(match->seconds - end);
  }
  return latencies;
}

}  // namespace korvatelis
