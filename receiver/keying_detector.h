#pragma once

#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "receiver/tone_tracker.h"

namespace korvatelis {

// The tone's energy over one short window, every few milliseconds.
struct KeyingTick {
  float energy = 0.0F;  // |windowed DFT at the tone|^2
  float noise = 0.0F;   // mean of that energy when only noise is there
  bool locked = false;  // a tone was being followed
  float toneHz = 0.0F;  // where, while locked
  // The tick's own samples mixed down from the tone, with a phase that runs on from tick to tick:
  // sums over consecutive ticks integrate the tone coherently, a detector of any length.
  std::complex<float> phasor;
};

// Turns samples (already at a rate of 8 to 16 kHz) into keying ticks: power spectra (FFTW) feed the
// tone tracker, and each tick measures the energy exactly at the tracked frequency with a window of
// about 32 ms, a matched detector for the shortest Morse element at 35 words per minute.
class KeyingDetector {
 public:
  KeyingDetector(double sampleRate, std::optional<double> toneHintHz);
  ~KeyingDetector();
  KeyingDetector(const KeyingDetector&) = delete;
  KeyingDetector& operator=(const KeyingDetector&) = delete;

  double TickSeconds() const { return static_cast<double>(hop_) / sampleRate_; }
  // Ticks one detector window spans.
  int WindowTicks() const { return window_ / hop_; }
  // Equivalent noise bandwidth of a tick's measurement (Hann window).
  double NoiseBandwidthHz() const { return 1.5 * sampleRate_ / window_; }
  // Mean |phasor|^2 of a tick over the mean energy of a tick, both of noise alone.
  double PhasorNoiseShare() const;

  // Appends the ticks that `samples` complete.
  void Process(std::span<const float> samples, std::vector<KeyingTick>& ticks);
  // Appends the remaining ticks, as if silence followed.
  void Finish(std::vector<KeyingTick>& ticks);

 private:
  void AnalyseFrame(std::int64_t frame);
  void EmitTicks(const std::vector<ToneEstimate>& estimates, std::vector<KeyingTick>& ticks);
  float Sample(std::int64_t index) const;
  // The `hop_` samples from `first` mixed down from `frequency`, continuing the phase.
  std::complex<float> MixDown(std::int64_t first, double frequency);

  double sampleRate_;
  int hop_;      // samples per tick
  int window_;   // samples per window and per spectrum frame
  int fftSize_;
  std::vector<float> hann_;
  float* fftInput_ = nullptr;
  void* fftOutput_ = nullptr;
  void* plan_ = nullptr;
  std::optional<ToneTracker> tracker_;
  std::vector<float> samples_;
  std::int64_t firstSample_ = 0;  // index of samples_.front()
  std::int64_t nextFrame_ = 0;
  std::int64_t nextTickFrame_ = 0;
  double phase_ = 0.0;  // of the mixing tone at the next tick's first sample, in cycles
  std::vector<float> power_;
  std::vector<ToneEstimate> estimates_;
};

}  // namespace korvatelis
