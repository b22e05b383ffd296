#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace korvatelis {

// What the tracker knows about the tone during one spectrum frame.
struct ToneEstimate {
  bool locked = false;      // a keyed tone is being followed
  double frequency = 0.0;   // Hz
  double drift = 0.0;       // Hz per second
  double noise = 0.0;       // noise power of one spectrum bin (same scale as the bins)
};

// Finds the strongest keyed tone between 200 and 2500 Hz in a stream of power spectra and follows it
// as it drifts. A tone counts as keyed when it is off for at least a quarter of the time, so a steady
// carrier is passed over. Each frame's estimate uses the frames around it, so estimates come out some
// frames after their frame went in: about a second while no tone is locked, a few frames once one
// is. Finish() delivers the rest.
class ToneTracker {
 public:
  // `binHz`: spacing of the spectrum bins; spectra hold bins 0..binCount-1 of a real FFT.
  // `frameSeconds`: time between frames. `hintHz`: search only near this frequency.
  ToneTracker(double binHz, int binCount, double frameSeconds, std::optional<double> hintHz);

  // Takes the next frame's power spectrum (binCount values) and appends the estimates now complete.
  void AddFrame(std::span<const float> power, std::vector<ToneEstimate>& estimates);
  void Finish(std::vector<ToneEstimate>& estimates);

 private:
  ToneEstimate Estimate(std::int64_t frame);
  void Search(std::int64_t frame, std::int64_t newest);
  // The tone's frequency in bins near `predicted`, and how far its peak stands above the noise (in
  // standard deviations of the noise mean); nothing when it does not stand out.
  struct Measurement {
    double frequency = 0.0;
    double score = 0.0;
  };
  std::optional<Measurement> Measure(std::int64_t frame, double predicted);
  double MedianNoise(std::int64_t from, std::int64_t to);
  double NoiseAround(std::int64_t frame);
  const std::vector<float>& Spectrum(std::int64_t frame) const;

  double binHz_;
  double frameSeconds_;
  int searchFirst_;  // bins where a tone may be found
  int searchLast_;
  int binCount_;
  std::deque<std::vector<float>> spectra_;
  std::deque<double> frameNoise_;
  std::int64_t firstFrame_ = 0;   // index of spectra_.front()
  std::int64_t nextEstimate_ = 0;
  bool locked_ = false;
  std::int64_t lockedAt_ = 0;     // frame the tone was found at
  double frequency_ = 0.0;        // in bins, at the frame the filter has measured up to
  double driftPerFrame_ = 0.0;    // in bins
  int missedFrames_ = 0;
  std::vector<float> scratch_;
  std::vector<double> average_;
  std::vector<double> noiseValues_;
};

}  // namespace korvatelis
