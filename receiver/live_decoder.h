#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "receiver/beacon_line.h"
#include "receiver/cw_receiver.h"
#include "receiver/waterfall_rows.h"

namespace korvatelis {

// What a live display shows beside the waterfall.
struct LiveStatus {
  double levelDbfs = -200.0;  // RMS of the last block; a full-scale sine reads -3 dB
  ReceiverStatus receiver;
  std::optional<double> manualToneHz;  // the tone set by hand, if any
};

// Live reception from a sound card: the receiver, a waterfall of the band and the input level, fed
// the same blocks. The tone may be set by hand and given back to the automatic search at any time.
class LiveDecoder {
 public:
  static constexpr double kWaterfallLowHz = 100.0;
  static constexpr double kWaterfallHighHz = 3000.0;
  static constexpr int kWaterfallColumns = 290;  // 10 Hz a column
  static constexpr double kWaterfallRowsPerSecond = 20.0;

  struct Sinks {
    std::function<void(std::vector<float>)> waterfallRow;  // kWaterfallColumns values in dB
    CwReceiver::GroupObserver group;
    CwReceiver::LineSink line;
  };

  LiveDecoder(int sampleRate, Sinks sinks);

  void Process(std::span<const float> samples);
  // Delivers what the receiver still holds, as at the end of a recording.
  void Finish();

  // Listens only near `toneHz` from now on, or searches the band again (nullopt). What the receiver
  // held so far is delivered first.
  void SetTone(std::optional<double> toneHz);

  LiveStatus Status() const;

 private:
  std::unique_ptr<CwReceiver> MakeReceiver() const;

  int sampleRate_;
  Sinks sinks_;
  WaterfallRows waterfallRows_;
  std::optional<double> manualToneHz_;  // before receiver_, which is made from it
  std::unique_ptr<CwReceiver> receiver_;
  double levelDbfs_ = -200.0;
  std::vector<std::vector<float>> rows_;
};

}  // namespace korvatelis
