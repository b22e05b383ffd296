#pragma once

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace korvatelis {

// How a synthetic beacon recording is made.
struct KeyingConditions {
  int sampleRate = 8000;
  double toneHz = 700.0;
  double driftHzPerSecond = 0.0;  // the tone moves at this rate, turning back 150 Hz either side
  double wordsPerMinute = 25.0;
  double timingJitter = 0.0;  // every element and gap off by up to this share of its length
  // Carrier power over the noise power in 2500 Hz, in dB; nullopt for no noise at all.
  std::optional<double> snrDb;
  double fadeDepthDb = 0.0;  // slow fading: the carrier sinks by this much once per period
  double fadePeriodSeconds = 10.0;
  double leadSeconds = 1.0;  // silence (or noise) before the first element and after the last
  double tailSeconds = 1.0;
  std::optional<std::pair<double, double>> dropout;  // seconds from the start with no signal
  unsigned seed = 1;
};

inline constexpr float kSyntheticCarrierAmplitude = 0.02F;

// `text` keyed as Morse (blanks are word gaps) on a tone with raised-cosine edges, plus white
// Gaussian noise. Characters without a Morse code are left out.
std::vector<float> SynthesizeBeacon(std::string_view text, const KeyingConditions& conditions);

// A frame as a person types it: status word, thirteen measurements (four digits, or '-' and three
// digits), operation mode, separated by single blanks.
std::string RandomFrame(std::mt19937& random);

// Seconds `text` takes to key at `wordsPerMinute` without jitter.
double KeyingSeconds(std::string_view text, double wordsPerMinute);

}  // namespace korvatelis
