#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "receiver/beacon_line.h"
#include "receiver/decimator.h"
#include "receiver/frame_assembler.h"
#include "receiver/group_collector.h"
#include "receiver/keying_detector.h"
#include "receiver/signal_levels.h"

namespace korvatelis {

// Hints a user may give; without them the receiver finds the tone and the speed itself.
struct ReceiverHints {
  std::optional<double> toneHz;
  std::optional<double> wordsPerMinute;
};

// What a live display shows of the receiver. It describes the audio where the receiver is deciding,
// which lags the newest samples by the receiver's lookahead.
struct ReceiverStatus {
  bool toneLocked = false;
  double toneHz = 0.0;  // the tone followed, while locked
  double wordsPerMinute = 0.0;
  // Carrier power over noise power in 2500 Hz, while a keyed tone stands out of the noise.
  std::optional<double> snrDb;
};

// Audio in, beacon lines out: decimation, tone search and tracking, keying detection, levels,
// speed, groups and frames, fed block by block so memory stays flat whatever the length.
// Once a signal is followed, a frame line comes out within a second of its last element (fed in
// blocks of up to 100 ms); Finish() delivers what is still held.
class CwReceiver {
 public:
  using LineSink = std::function<void(BeaconLine)>;
  using GroupObserver = std::function<void(const GroupReading&)>;

  // `sampleRate` in Hz (8000 to 192000; others are clamped into that range).
  CwReceiver(int sampleRate, const ReceiverHints& hints, LineSink sink);

  // One block of mono samples (full scale +-1; the level does not matter).
  void Process(std::span<const float> samples);
  void Finish();

  ReceiverStatus Status() const;
  // Sees every group as it is read, in its reading over the whole Morse alphabet, before frames are
  // cut: the character stream a live display shows.
  void ObserveGroups(GroupObserver observer) { groupObserver_ = std::move(observer); }

 private:
  void TakeTicks();

  Decimator decimator_;
  KeyingDetector detector_;
  SignalLevels levels_;
  FrameAssembler assembler_;
  GroupCollector collector_;
  GroupObserver groupObserver_;
  KeyingTick lastTick_;
  std::vector<float> clean_;
  std::vector<float> decimated_;
  std::vector<KeyingTick> ticks_;
  std::vector<TickState> states_;
};

}  // namespace korvatelis
