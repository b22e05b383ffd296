/*
 * Tests the receiving parts that work on audio as it arrives, block by block: the waterfall's
 * spectrum rows, the receiver's running status, the live decoder choosing between two beacons
 * heard at once, and the recording writer's WAV round trip through the file reader. Sine, Rows,
 * TwoBeacons and Listen build the audio, feed it in blocks and collect what the sinks hand out.
 * Listen sets a tone by hand after one second of audio and keeps the status seen at the halfway
 * block.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "receiver/audio_file_reader.h"
#include "receiver/cw_receiver.h"
#include "receiver/live_decoder.h"
#include "receiver/recording_writer.h"
#include "receiver/waterfall_rows.h"
#include "testaudio/synthetic_beacon.h"

namespace korvatelis {
namespace {

std::vector<float> Sine(int rate, double hz, double amplitude, double seconds) {
  // The length is rate × seconds, truncated; e.g. 48000 × 0.1 gives 4800 samples, starting at
  // phase zero.
  std::vector<float> samples(static_cast<std::size_t>(rate * seconds));
  for (std::size_t n = 0; n < samples.size(); ++n) {
    samples[n] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / rate));
  }
  return samples;
}

std::vector<std::vector<float>> Rows(WaterfallRows& waterfall, const std::vector<float>& samples) {
  std::vector<std::vector<float>> rows;
  // Blocks of odd sizes, as a sound card hands them over.
  for (std::size_t at = 0, block = 1; at < samples.size(); block = block * 3 % 997 + 1) {
    // The last block is clipped to what is left of the samples.
    const std::size_t size = std::min(block, samples.size() - at);
    waterfall.Process(std::span<const float>(samples.data() + at, size), rows);
    at += size;
  }
  return rows;
}

struct ToneCase {
  int rate;
  double hz;
};

class WaterfallRowsTone : public testing::TestWithParam<ToneCase> {};

// Each tone ends in 5 Hz, so it sits in the middle of a 10 Hz column and not on an edge between
// two.
INSTANTIATE_TEST_SUITE_P(Rates, WaterfallRowsTone,
                         testing::Values(ToneCase{8000, 705.0}, ToneCase{44100, 1235.0}, ToneCase{48000, 155.0},
                                         ToneCase{192000, 2955.0}));

TEST_P(WaterfallRowsTone, ToneShowsInItsColumnAtItsLevel) {
  const auto [rate, hz] = GetParam();
  // 100..3000 Hz in 290 columns: 10 Hz a column.
  WaterfallRows waterfall(rate, 100.0, 3000.0, 290, 20.0);
  const std::vector<std::vector<float>> rows = Rows(waterfall, Sine(rate, hz, 0.5, 2.0));
  // Two seconds at 20 rows a second give 40 rows; one more or one fewer is allowed, depending on
  // where the block edges fall.
  ASSERT_NEAR(static_cast<double>(rows.size()), 40.0, 1.0);
  const std::vector<float>& row = rows.back();
  ASSERT_EQ(row.size(), 290U);
  const auto peak = std::max_element(row.begin(), row.end());
  // The column is (hz − 100) / 10, truncated; e.g. 705 Hz gives column 60, which covers 700 to 710
  // Hz.
  EXPECT_EQ(peak - row.begin(), static_cast<int>((hz - 100.0) / 10.0));
  // Amplitude 0.5 is 6 dB under full scale.
  EXPECT_NEAR(*peak, -6.0, 1.5);
  // Far from the tone the spectrum is a hundred dB down.
  EXPECT_LT(row[hz < 1500.0 ? 280 : 5], -100.0F);
}

TEST(WaterfallRows, SilenceAndBrokenSamplesGiveQuietRows) {
  WaterfallRows waterfall(8000, 100.0, 3000.0, 50, 10.0);
  std::vector<float> samples(8000, 0.0F);
  // One NaN and one infinity in an otherwise silent second must not spread into any row as a
  // non-finite or loud value.
  samples[100] = std::numeric_limits<float>::quiet_NaN();
  samples[200] = std::numeric_limits<float>::infinity();
  for (const std::vector<float>& row : Rows(waterfall, samples)) {
    for (float value : row) {
      ASSERT_TRUE(std::isfinite(value));
      EXPECT_LT(value, -150.0F);
    }
  }
}

TEST(WaterfallRows, OddSettingsAreClampedIntoUse) {
  // A rate of 1, a negative low edge, an infinite high edge, zero columns and zero rows a second
  // are all out of range.
  WaterfallRows waterfall(1, -5.0, std::numeric_limits<double>::infinity(), 0, 0.0);
  EXPECT_EQ(waterfall.LowHz(), 0.0);
  EXPECT_EQ(waterfall.HighHz(), 4000.0);  // half the lowest rate, 8 kHz
  EXPECT_EQ(waterfall.Columns(), 1);
  std::vector<std::vector<float>> rows;
  waterfall.Process(Sine(8000, 1000.0, 1.0, 1.0), rows);
  // One second of audio at the clamped settings gives exactly one row.
  EXPECT_EQ(rows.size(), 1U);
}

// What a live display sees while a beacon is received.
TEST(ReceiverStatus, ToneSpeedAndSnrFollowTheSignal) {
  KeyingConditions conditions;
  conditions.sampleRate = 48000;
  conditions.toneHz = 850.0;
  conditions.wordsPerMinute = 20.0;
  conditions.snrDb = 0.0;
  const std::vector<float> samples =
      SynthesizeBeacon("6FBE02 1203 3639 4365 8205 4454 1787 3065 8808 1086 4694 -623 7840 6967 2", conditions);
  std::string stream;
  CwReceiver receiver(conditions.sampleRate, {}, [](BeaconLine) {});
  // Each group must carry one uncertainty flag per character.
  receiver.ObserveGroups([&stream](const GroupReading& group) {
    EXPECT_EQ(group.uncertain.size(), group.text.size());
    stream += group.text + " ";
  });
  EXPECT_FALSE(receiver.Status().toneLocked);
  EXPECT_FALSE(receiver.Status().snrDb.has_value());
  // The status is read at half the samples, while the frame is still being keyed.
  const std::size_t half = samples.size() / 2;
  receiver.Process(std::span<const float>(samples.data(), half));
  const ReceiverStatus status = receiver.Status();
  EXPECT_TRUE(status.toneLocked);
  EXPECT_NEAR(status.toneHz, 850.0, 5.0);
  EXPECT_NEAR(status.wordsPerMinute, 20.0, 2.0);
  ASSERT_TRUE(status.snrDb.has_value());
  EXPECT_NEAR(*status.snrDb, 0.0, 3.0);
  receiver.Process(std::span<const float>(samples.data() + half, samples.size() - half));
  receiver.Finish();
  EXPECT_EQ(stream, "6FBE02 1203 3639 4365 8205 4454 1787 3065 8808 1086 4694 -623 7840 6967 2 ");
}

constexpr const char* kFrameA = "6FBE02 1203 3639 4365 8205 4454 1787 3065 8808 1086 4694 -623 7840 6967 2";
constexpr const char* kFrameB = "47C311 9029 -150 9292 5055 -952 1549 4507 -615 0589 -418 3516 3576 -866 6";

// Two beacons at once: frame A loud at 600 Hz, frame B 6 dB weaker at 1500 Hz.
std::vector<float> TwoBeacons(int rate) {
  KeyingConditions loud;
  loud.sampleRate = rate;
  loud.toneHz = 600.0;
  loud.wordsPerMinute = 30.0;
  loud.snrDb = 10.0;
  KeyingConditions weak = loud;
  weak.toneHz = 1500.0;
  // With no noise and a 0.5 gain when mixed, frame B sits 6 dB under frame A's carrier.
  weak.snrDb = std::nullopt;
  std::vector<float> samples = SynthesizeBeacon(kFrameA, loud);
  std::vector<float> other = SynthesizeBeacon(kFrameB, weak);
  // Only the overlap is mixed, so the result keeps frame A's length.
  for (std::size_t n = 0; n < std::min(samples.size(), other.size()); ++n) samples[n] += 0.5F * other[n];
  return samples;
}

struct LiveRun {
  std::vector<std::string> lines;
  std::vector<std::vector<float>> rows;
  LiveStatus status;
};

LiveRun Listen(const std::vector<float>& samples, int rate, std::optional<double> toneHz) {
  LiveRun run;
  LiveDecoder::Sinks sinks;
  sinks.waterfallRow = [&run](std::vector<float> row) { run.rows.push_back(std::move(row)); };
  sinks.line = [&run](BeaconLine line) { run.lines.push_back(line.text); };
  LiveDecoder decoder(rate, sinks);
  EXPECT_FALSE(decoder.Status().manualToneHz.has_value());
  // A second of audio under the automatic search, then the tone by hand if one is given.
  constexpr std::size_t kBlock = 960;
  for (std::size_t at = 0; at < samples.size(); at += kBlock) {
    // With 960-sample blocks at 48000 Hz, block 50 starts exactly at sample 48000, so SetTone runs
    // once; nullopt keeps the automatic search.
    if (at == static_cast<std::size_t>(rate)) decoder.SetTone(toneHz);
    decoder.Process(std::span<const float>(samples.data() + at, std::min(kBlock, samples.size() - at)));
    // The status is kept only if some block starts exactly at half the samples; otherwise it stays
    // at its default.
    if (at == samples.size() / 2) run.status = decoder.Status();
  }
  decoder.Finish();
  return run;
}

TEST(LiveDecoder, FollowsTheStrongestToneOrTheOneSetByHand) {
  const std::vector<float> samples = TwoBeacons(48000);

  const LiveRun automatic = Listen(samples, 48000, std::nullopt);
  EXPECT_EQ(automatic.lines, std::vector<std::string>{kFrameA});
  EXPECT_NEAR(automatic.status.receiver.toneHz, 600.0, 5.0);
  EXPECT_FALSE(automatic.status.manualToneHz.has_value());

  // The tone set by hand is 10 Hz off frame B; the decoder must still land on 1500 Hz and decode B
  // alone, while manualToneHz keeps the value that was set.
  const LiveRun byHand = Listen(samples, 48000, 1490.0);
  EXPECT_EQ(byHand.lines, std::vector<std::string>{kFrameB});
  EXPECT_NEAR(byHand.status.receiver.toneHz, 1500.0, 5.0);
  EXPECT_EQ(byHand.status.manualToneHz, 1490.0);
  // The level of the mixed signal: the loud carrier (0.02 when keyed) and its noise.
  EXPECT_GT(byHand.status.levelDbfs, -50.0);
  EXPECT_LT(byHand.status.levelDbfs, -20.0);

  // The waterfall shows both tones, 20 rows a second, in 10 Hz columns from 100 Hz.
  EXPECT_NEAR(static_cast<double>(automatic.rows.size()), 20.0 * static_cast<double>(samples.size()) / 48000.0, 1.0);
  std::vector<float> loudest(290, -200.0F);
  for (const std::vector<float>& row : automatic.rows) {
    ASSERT_EQ(row.size(), 290U);
    for (std::size_t c = 0; c < row.size(); ++c) loudest[c] = std::max(loudest[c], row[c]);
  }
  std::vector<float> sorted = loudest;
  // The median of the 290 columns' loudest values, element 145 after nth_element, stands in as the
  // noise floor.
  std::nth_element(sorted.begin(), sorted.begin() + 145, sorted.end());
  const float floor = sorted[145];
  // Each tone lies on the edge between two columns.
  EXPECT_GT(std::max(loudest[49], loudest[50]), floor + 20.0F);    // 600 Hz
  EXPECT_GT(std::max(loudest[139], loudest[140]), floor + 15.0F);  // 1500 Hz, 6 dB weaker
}

TEST(RecordingWriter, WhatWasHeardReadsBackAsItWas) {
  // The folder has a fixed name under the temp directory and is removed at the end.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "korvatelis-recording-writer-test";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "pass.wav").string();
  RecordingWriter writer;
  ASSERT_EQ(writer.Open(path, 44100), "");
  std::vector<float> heard = Sine(44100, 700.0, 0.25, 0.5);
  // Sample 7.0 must read back as 1.0, and the NaN as 0.0.
  heard[10] = 7.0F;  // clipped to full scale
  heard[11] = std::numeric_limits<float>::quiet_NaN();
  // In blocks, as they arrive.
  for (std::size_t at = 0; at < heard.size(); at += 1000) {
    // 22050 samples go in 23 blocks, the last one 50 samples long.
    ASSERT_TRUE(writer.Write(std::span<const float>(heard).subspan(at, std::min<std::size_t>(1000, heard.size() - at))));
  }
  EXPECT_EQ(writer.FramesWritten(), 22050);
  writer.Close();

  AudioFileReader reader;
  ASSERT_EQ(reader.Open(path), "");
  EXPECT_EQ(reader.SampleRate(), 44100);
  EXPECT_EQ(reader.Channels(), 1);
  std::vector<float> back;
  // A single Read of up to 100000 frames takes the whole half second.
  ASSERT_TRUE(reader.Read(back, 100000));
  ASSERT_EQ(back.size(), heard.size());
  EXPECT_NEAR(back[10], 1.0F, 1e-4F);
  EXPECT_EQ(back[11], 0.0F);
  // Every other sample must come back within one 16-bit step.
  for (std::size_t n = 12; n < heard.size(); ++n) ASSERT_NEAR(back[n], heard[n], 1.0 / 32768.0) << n;
  std::filesystem::remove_all(folder);
}

TEST(RecordingWriter, APlaceThatCannotBeWrittenIsNamedAndNothingIsWritten) {
  RecordingWriter writer;
  // A failed Open returns a non-empty message; after it the writer stays closed, refuses writes
  // and counts no frames.
  const std::string error = writer.Open("/nonexistent-folder/pass.wav", 48000);
  EXPECT_NE(error, "");
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_FALSE(writer.Write(Sine(48000, 700.0, 0.5, 0.1)));
  EXPECT_EQ(writer.FramesWritten(), 0);
}

}  // namespace
}  // namespace korvatelis
