/*
 * Builds synthetic Morse recordings for tests. KeyText lays out key-down intervals in units,
 * SynthesizeBeacon turns them into a tone with shaped edges plus optional drift, fading, dropout
 * and Gaussian noise, and KeyingSeconds reuses the same layout for the unjittered duration. One
 * generator seeded from the conditions drives both the jitter and the noise, so equal conditions
 * give equal samples. RandomFrame makes frame text to key.
 */
#include "testaudio/synthetic_beacon.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "receiver/morse_table.h"

namespace korvatelis {

namespace {

// Key-down intervals of `text` in units: (start, end), plus the total length.
struct Keying {
  std::vector<std::pair<double, double>> marks;
  double end = 0.0;
};

// Units follow Morse timing: dot 1, dash 3, gap inside a character 1, between characters 3,
// between words 7. Each length is scaled by a uniform factor in [1-jitter, 1+jitter].
Keying KeyText(std::string_view text, double jitter, std::mt19937& random) {
  std::uniform_real_distribution<double> spread(-jitter, jitter);
  const auto stretched = [&](double units) { return units * (1.0 + spread(random)); };
  Keying keying;
  double at = 0.0;
  bool letterBefore = false;
  bool wordGapPending = false;
  for (const char character : text) {
    if (character == ' ') {
      // A blank asks for a word gap only after a letter, so leading blanks add nothing and a run
      // of blanks gives one 7-unit gap.
      wordGapPending = letterBefore;
      continue;
    }
    const std::string_view code = MorseCode(character);
    if (code.empty()) continue;
    if (letterBefore) at += stretched(wordGapPending ? 7.0 : 3.0);
    wordGapPending = false;
    for (std::size_t e = 0; e < code.size(); ++e) {
      if (e > 0) at += stretched(1.0);
      const double length = stretched(code[e] == '-' ? 3.0 : 1.0);
      keying.marks.emplace_back(at, at + length);
      at += length;
    }
    letterBefore = true;
  }
  keying.end = at;
  return keying;
}

// Doppler-like drift: the tone moves at the given rate, turning back at 150 Hz either side.
double DriftOffset(double seconds, double hzPerSecond) {
  constexpr double kReach = 150.0;
  if (hzPerSecond <= 0.0) return 0.0;
  // One cycle covers four times 150 Hz of travel. At 10 Hz/s the period is 60 s: the tone reaches
  // +150 at 15 s, -150 at 45 s and returns to 0 at 60 s.
  const double period = 4.0 * kReach / hzPerSecond;
  const double phase = std::fmod(seconds, period) / period;  // 0..1
  const double triangle = phase < 0.25 ? phase * 4.0 : phase < 0.75 ? 2.0 - phase * 4.0 : phase * 4.0 - 4.0;
  return kReach * triangle;
}

}  // namespace

double KeyingSeconds(std::string_view text, double wordsPerMinute) {
  std::mt19937 unused;
  // A unit lasts 1.2/wpm seconds, so at 25 wpm it is 48 ms. The generator is never drawn from
  // because the jitter is zero.
  return KeyText(text, 0.0, unused).end * 1.2 / wordsPerMinute;
}

std::vector<float> SynthesizeBeacon(std::string_view text, const KeyingConditions& conditions) {
  std::mt19937 random(conditions.seed);
  const double rate = conditions.sampleRate;
  const double unit = 1.2 / conditions.wordsPerMinute;
  const Keying keying = KeyText(text, conditions.timingJitter, random);
  const double total = conditions.leadSeconds + keying.end * unit + conditions.tailSeconds;
  // The length is lead plus keyed text plus tail, truncated to whole samples; a negative total
  // gives an empty vector.
  std::vector<float> samples(static_cast<std::size_t>(std::max(0.0, total * rate)), 0.0F);

  // Envelope: each mark with raised-cosine edges of 5 ms (less for very short marks).
  const double rise = std::min(0.005, 0.2 * unit);
  // The edge time is 5 ms, or 20% of a unit if that is shorter. At 60 wpm a unit is 20 ms, so the
  // edge is 4 ms.
  std::vector<float> envelope(samples.size(), 0.0F);
  for (const auto& [from, to] : keying.marks) {
    const double start = conditions.leadSeconds + from * unit;
    const double end = conditions.leadSeconds + to * unit;
    const std::size_t first = static_cast<std::size_t>(std::max(0.0, start * rate));
    // The fall starts at the mark's end and lasts one edge time, so each mark's samples reach
    // `rise` past `end`, plus one sample.
    const std::size_t last = std::min(envelope.size(), static_cast<std::size_t>((end + rise) * rate) + 1);
    for (std::size_t n = first; n < last; ++n) {
      const double t = static_cast<double>(n) / rate;
      double level = 1.0;
      if (t < start + rise) level = 0.5 - 0.5 * std::cos(std::numbers::pi * std::max(0.0, t - start) / rise);
      if (t > end) level = 0.5 + 0.5 * std::cos(std::numbers::pi * std::min(rise, t - end) / rise);
      // Taking the maximum stops the fall of one mark from cutting into the rise of a close next
      // mark.
      envelope[n] = std::max(envelope[n], static_cast<float>(level));
    }
  }

  double phase = 0.0;
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    const double frequency = conditions.toneHz + DriftOffset(t, conditions.driftHzPerSecond);
    // Phase is accumulated rather than taken from t, so the tone stays continuous while drift
    // changes its frequency. It also advances through silent samples.
    phase += 2.0 * std::numbers::pi * frequency / rate;
    // Wrapping keeps the phase small, so precision holds over long recordings.
    if (phase > 2.0 * std::numbers::pi) phase -= 2.0 * std::numbers::pi;
    if (envelope[n] == 0.0F) continue;
    // A dropout removes only the carrier; the noise added below still covers it.
    if (conditions.dropout && t >= conditions.dropout->first && t < conditions.dropout->second) continue;
    double gain = 1.0;
    if (conditions.fadeDepthDb > 0.0) {
      // The depth goes 0, 1, 0 over each period, so the gain is lowest at mid-period. With 20 dB,
      // the gain is 0.1 at 5 s of a 10 s period.
      const double depth = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * t / conditions.fadePeriodSeconds);
      gain = std::pow(10.0, -conditions.fadeDepthDb * depth / 20.0);
    }
    samples[n] = static_cast<float>(kSyntheticCarrierAmplitude * gain * envelope[n] * std::sin(phase));
  }

  if (conditions.snrDb) {
    // Carrier power A^2/2 over the power of white noise in 2500 Hz of the rate/2 it spreads over.
    const double carrierPower = 0.5 * kSyntheticCarrierAmplitude * kSyntheticCarrierAmplitude;
    const double noiseIn2500 = carrierPower / std::pow(10.0, *conditions.snrDb / 10.0);
    // The noise power in 2500 Hz is scaled up to the whole rate/2 band. With amplitude 0.02, 10 dB
    // and 8000 Hz: carrier 2e-4, noise in 2500 Hz 2e-5, total 3.2e-5, sigma about 0.0057.
    const double sigma = std::sqrt(noiseIn2500 * (rate / 2.0) / 2500.0);
    std::normal_distribution<float> noise(0.0F, static_cast<float>(sigma));
    // Noise covers the whole recording, including lead, tail and dropout. It draws from the same
    // generator after the jitter.
    for (float& sample : samples) sample += noise(random);
  }
  return samples;
}

std::string RandomFrame(std::mt19937& random) {
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> hex(0, 15);
  std::bernoulli_distribution negative(0.2);
  std::string frame;
  // Draws from `random` come in a fixed order, so one generator state always gives the same frame.
  // Each group starts with '-' one time in five.
  for (int i = 0; i < 6; ++i) frame.push_back("0123456789ABCDEF"[hex(random)]);
  for (int group = 0; group < 13; ++group) {
    frame.push_back(' ');
    frame.push_back(negative(random) ? '-' : static_cast<char>('0' + digit(random)));
    for (int i = 0; i < 3; ++i) frame.push_back(static_cast<char>('0' + digit(random)));
  }
  frame.push_back(' ');
  frame.push_back(static_cast<char>('0' + digit(random)));
  return frame;
}

}  // namespace korvatelis
