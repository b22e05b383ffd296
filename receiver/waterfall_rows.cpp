/*
 * Turns a stream of mono samples into waterfall rows of dB values, one row every hop_ samples. The
 * constructor clamps the settings, picks a power-of-two FFT size fine enough for bins about 6 Hz
 * apart, and builds a Hann window and an FFTW plan on buffers it owns. Process slides the newest
 * samples into history_ and counts them in sinceRow_, which carries a part-filled hop across
 * calls. Each completed hop makes AppendRow window the history, transform it and fold its bins
 * into columns.
 */
#include "receiver/waterfall_rows.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "receiver/audio_file_reader.h"
#include "receiver/fftw_planner.h"

namespace korvatelis {

namespace {

constexpr double kFinestHz = 6.0;       // bin spacing to aim for
constexpr float kQuietestDb = -200.0F;  // what digital silence reads

// Smallest power of two not below `value`, capped at 2^20; a value of 1 or less gives 1.
int NextPowerOfTwo(double value) {
  int power = 1;
  while (power < value && power < (1 << 20)) power *= 2;
  return power;
}

}  // namespace

WaterfallRows::WaterfallRows(int sampleRate, double lowHz, double highHz, int columns, double rowsPerSecond) {
  const int rate = std::clamp(sampleRate, kLowestSampleRate, kHighestSampleRate);
  const double nyquist = rate / 2.0;
  // Non-finite bounds fall back to the whole band, and the high edge is never below the low one,
  // so columnHz is never negative.
  lowHz_ = std::isfinite(lowHz) ? std::clamp(lowHz, 0.0, nyquist) : 0.0;
  highHz_ = std::isfinite(highHz) ? std::clamp(highHz, lowHz_, nyquist) : nyquist;
  columns_ = std::max(1, columns);
  const double rows = std::isfinite(rowsPerSecond) ? std::clamp(rowsPerSecond, 1.0, 100.0) : 1.0;
  // At 48 kHz: 48000 / 6 = 8000, giving 8192 points and bins 48000 / 8192 ≈ 5.86 Hz apart; at 10
  // rows a second the hop is 4800 samples.
  fftSize_ = NextPowerOfTwo(rate / kFinestHz);
  binHz_ = static_cast<double>(rate) / fftSize_;
  hop_ = std::max(1, static_cast<int>(std::lround(rate / rows)));
  window_.resize(static_cast<std::size_t>(fftSize_));
  // Summed for scale_: a sine of amplitude A gives power (A·windowSum/2)² · 4/windowSum² = A², so
  // amplitude 1 reads 0 dB.
  double windowSum = 0.0;
  for (int n = 0; n < fftSize_; ++n) {
    window_[static_cast<std::size_t>(n)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (n + 0.5) / fftSize_));
    windowSum += window_[static_cast<std::size_t>(n)];
  }
  // A sine of amplitude 1 peaks at windowSum / 2 in its bin.
  scale_ = 4.0 / (windowSum * windowSum);
  history_.assign(static_cast<std::size_t>(fftSize_), 0.0F);
  // FFTW's planner is not thread-safe, so allocation and planning share a lock that the destructor
  // also takes; executing a plan needs no lock.
  const std::lock_guard lock(FftwPlannerMutex());
  fftInput_ = fftwf_alloc_real(static_cast<std::size_t>(fftSize_));
  fftOutput_ = fftwf_alloc_complex(static_cast<std::size_t>(fftSize_ / 2 + 1));
  plan_ = fftwf_plan_dft_r2c_1d(fftSize_, fftInput_, static_cast<fftwf_complex*>(fftOutput_), FFTW_ESTIMATE);
}

WaterfallRows::~WaterfallRows() {
  const std::lock_guard lock(FftwPlannerMutex());
  fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
  fftwf_free(fftInput_);
  fftwf_free(fftOutput_);
}

void WaterfallRows::Process(std::span<const float> samples, std::vector<std::vector<float>>& rows) {
  while (!samples.empty()) {
    // `take` stops at the next row boundary, so a row is cut exactly every hop_ samples however
    // the input is split into calls.
    const std::size_t take = std::min(samples.size(), static_cast<std::size_t>(hop_ - sinceRow_));
    // Slide the history by `take` samples; at low row rates a hop is longer than the window.
    const std::size_t kept = std::min(take, history_.size());
    std::move(history_.begin() + static_cast<std::ptrdiff_t>(kept), history_.end(), history_.begin());
    // When take exceeds the window (1 row a second at 48 kHz: hop 48000, window 8192), only the
    // last 8192 samples of the take are copied; the earlier ones never reach a row.
    std::copy(samples.begin() + static_cast<std::ptrdiff_t>(take - kept), samples.begin() + static_cast<std::ptrdiff_t>(take),
              history_.end() - static_cast<std::ptrdiff_t>(kept));
    samples = samples.subspan(take);
    sinceRow_ += static_cast<int>(take);
    if (sinceRow_ == hop_) {
      sinceRow_ = 0;
      AppendRow(rows);
    }
  }
}

void WaterfallRows::AppendRow(std::vector<std::vector<float>>& rows) {
  for (int n = 0; n < fftSize_; ++n) {
    const float sample = history_[static_cast<std::size_t>(n)];
    // NaN or infinite samples become silence so they do not spread into every bin of the row.
    fftInput_[n] = (std::isfinite(sample) ? sample : 0.0F) * window_[static_cast<std::size_t>(n)];
  }
  fftwf_execute(static_cast<fftwf_plan>(plan_));
  const auto* bins = static_cast<const fftwf_complex*>(fftOutput_);
  const int lastBin = fftSize_ / 2;
  std::vector<float>& row = rows.emplace_back(static_cast<std::size_t>(columns_));
  const double columnHz = (highHz_ - lowHz_) / columns_;
  for (int c = 0; c < columns_; ++c) {
    // The strongest bin within the column, or the nearest one where columns are finer than bins.
    const double from = lowHz_ + c * columnHz;
    // Bins whose centres fall inside the column. With 5.86 Hz bins and a 3 Hz column from 300 Hz:
    // first = ceil(51.2) = 52 and last = floor(51.7) = 51, so the bin nearest 301.5 Hz, 51, is
    // taken.
    int first = std::clamp(static_cast<int>(std::ceil(from / binHz_)), 0, lastBin);
    int last = std::clamp(static_cast<int>(std::floor((from + columnHz) / binHz_)), 0, lastBin);
    if (last < first) first = last = std::clamp(static_cast<int>(std::lround((from + columnHz / 2) / binHz_)), 0, lastBin);
    double strongest = 0.0;
    for (int k = first; k <= last; ++k) strongest = std::max(strongest, static_cast<double>(bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1]));
    const double power = strongest * scale_;
    // Zero power and anything below -200 dB read kQuietestDb.
    row[static_cast<std::size_t>(c)] = power > 0.0 ? std::max(kQuietestDb, static_cast<float>(10.0 * std::log10(power))) : kQuietestDb;
  }
}

}  // namespace korvatelis
