// The Receive window, fed recordings at the pace they were recorded through the same path a sound
// card's samples take: the character stream, the tone marker, frames into the main window's box.

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <algorithm>
#include <string>
#include <vector>

#include "receiver/audio_file_decoding.h"
#include "testaudio/synthetic_beacon.h"
#include "testaudio/wav_writer.h"
#include "ui/receive_window.h"
#include "ui/waterfall_view.h"
#include "window_fixture.h"

namespace korvatelis {
namespace {

constexpr const char* kFrameA = "6FBE02 1203 3639 4365 8205 4454 1787 3065 8808 1086 4694 -623 7840 6967 2";
constexpr const char* kFrameB = "47C311 9029 -150 9292 5055 -952 1549 4507 -615 0589 -418 3516 3576 -866 6";
// Real-time pace: a frame at 35 WPM takes about 20 s.
constexpr int kWaitMs = 90000;

KeyingConditions Beacon(double toneHz, std::optional<double> snrDb) {
  KeyingConditions conditions;
  conditions.sampleRate = 48000;
  conditions.toneHz = toneHz;
  conditions.wordsPerMinute = 35.0;
  conditions.snrDb = snrDb;
  conditions.leadSeconds = 1.5;
  return conditions;
}

class ReceiveWindowTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    StartWithConfig("[Settings]\r\n");
  }

  ReceiveWindow* OpenReceive() {
    Find<QAction>("MnuReceive")->trigger();
    auto* receive = window_->findChild<ReceiveWindow*>("Receive");
    EXPECT_NE(receive, nullptr);
    if (receive != nullptr) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(receive));
    }
    return receive;
  }

  QString WriteRecording(const QString& name, const std::vector<float>& samples) {
    const QString path = FilePath(name);
    EXPECT_TRUE(WriteWav(path.toStdString(), samples, 48000, WavSamples::Pcm16));
    return path;
  }

  template <typename T>
  T* InReceive(ReceiveWindow* receive, const QString& name) {
    return FindControl<T>(receive, name);
  }
};

QColor PixelOnToneLine(WaterfallView* waterfall, double hz) {
  return waterfall->grab().toImage().pixelColor(waterfall->PositionOf(hz), 20);
}

TEST_F(ReceiveWindowTest, FramesArriveInTheInputBoxWithTheirValues) {
  ReceiveWindow* receive = OpenReceive();
  ASSERT_NE(receive, nullptr);
  EXPECT_EQ(receive->windowTitle(), "Receive");
  EXPECT_TRUE(window_->isEnabled());  // not modal
  EXPECT_TRUE(InReceive<QCheckBox>(receive, "SendFrames")->isChecked());

  receive->StartFromFile(WriteRecording("pass.wav", SynthesizeBeacon(std::string(kFrameA) + " DE OH2KOR", Beacon(700.0, 6.0))));
  EXPECT_TRUE(InReceive<QPushButton>(receive, "StopButton")->isEnabled());
  EXPECT_FALSE(InReceive<QPushButton>(receive, "StartButton")->isEnabled());

  // The tone is found and marked while the frame is still being sent.
  ASSERT_EVENTUALLY_TRUE(InReceive<QLabel>(receive, "ToneLabel")->text() == "Tone: 700 Hz", kWaitMs);
  auto* waterfall = InReceive<WaterfallView>(receive, "Waterfall");
  ASSERT_EVENTUALLY_EQ(PixelOnToneLine(waterfall, 700.0), QColor(255, 60, 60), 5000);
  // Speed and SNR settle within the first groups.
  ASSERT_EVENTUALLY_EQ(InReceive<QLabel>(receive, "SpeedLabel")->text(), QString("35 WPM"), kWaitMs);
  const QStringList nearSixDb{"SNR 4 dB", "SNR 5 dB", "SNR 6 dB", "SNR 7 dB", "SNR 8 dB"};
  ASSERT_EVENTUALLY_TRUE(nearSixDb.contains(InReceive<QLabel>(receive, "SnrLabel")->text()), kWaitMs);

  ASSERT_EVENTUALLY_EQ(InputBox()->toPlainText(), QString(kFrameA), kWaitMs);
  EXPECT_EQ(FrameCount(), 1);
  EXPECT_EQ(ValueText(5), "44.54");  // Bat 2 Temp
  // The call sign is in the stream but is no frame, so the box does not get it.
  ASSERT_EVENTUALLY_TRUE(InReceive<QTextEdit>(receive, "Stream")->toPlainText().contains("DE OH2KOR"), kWaitMs);
  EXPECT_TRUE(InReceive<QTextEdit>(receive, "Stream")->toPlainText().startsWith(kFrameA));
  ASSERT_EVENTUALLY_EQ(InReceive<QLabel>(receive, "ReceiveStatus")->text(), QString("Stopped."), kWaitMs);
  EXPECT_EQ(InputBox()->toPlainText(), QString(kFrameA));
  EXPECT_FALSE(InReceive<QPushButton>(receive, "StopButton")->isEnabled());

  // What was heard is saved as a WAV that decodes again to the same lines.
  receive->SetFileChooser([this] { return FilePath("saved pass.wav"); });
  auto* save = InReceive<QPushButton>(receive, "SaveRecording");
  ASSERT_TRUE(save->isEnabled());
  save->click();
  EXPECT_TRUE(InReceive<QLabel>(receive, "ReceiveStatus")->text().startsWith("Saved the recording (0:"))
      << InReceive<QLabel>(receive, "ReceiveStatus")->text().toStdString();
  std::vector<std::string> again;
  EXPECT_EQ(DecodeAudioFile(FilePath("saved pass.wav").toStdString(), {}, [&again](BeaconLine line) { again.push_back(line.text); }), "");
  EXPECT_EQ(again, (std::vector<std::string>{kFrameA, "DE OH2KOR"}));
}

TEST_F(ReceiveWindowTest, AClickOnTheWaterfallPicksTheOtherSignal) {
  // Frame A loud at 600 Hz, frame B weaker at 1500 Hz, keyed together.
  std::vector<float> samples = SynthesizeBeacon(kFrameA, Beacon(600.0, 10.0));
  const std::vector<float> other = SynthesizeBeacon(kFrameB, Beacon(1500.0, std::nullopt));
  for (std::size_t n = 0; n < std::min(samples.size(), other.size()); ++n) samples[n] += 0.5F * other[n];
  ReceiveWindow* receive = OpenReceive();
  ASSERT_NE(receive, nullptr);
  auto* automatic = InReceive<QPushButton>(receive, "AutomaticTone");
  EXPECT_FALSE(automatic->isEnabled());
  receive->StartFromFile(WriteRecording("two.wav", samples));

  auto* waterfall = InReceive<WaterfallView>(receive, "Waterfall");
  QTest::mouseClick(waterfall, Qt::LeftButton, {}, QPoint(waterfall->PositionOf(1500.0), 30));
  ASSERT_EVENTUALLY_TRUE(InReceive<QLabel>(receive, "ToneLabel")->text().endsWith("(set by hand)"), 5000);
  EXPECT_TRUE(automatic->isEnabled());
  ASSERT_EVENTUALLY_EQ(PixelOnToneLine(waterfall, 1500.0), QColor(255, 170, 0), 5000);

  ASSERT_EVENTUALLY_EQ(InputBox()->toPlainText(), QString(kFrameB), kWaitMs);
  EXPECT_EQ(ValueText(5), "-9.52");

  automatic->click();
  EXPECT_FALSE(automatic->isEnabled());
  ASSERT_EVENTUALLY_TRUE(!InReceive<QLabel>(receive, "ToneLabel")->text().endsWith("(set by hand)"), 5000);
}

TEST_F(ReceiveWindowTest, WithoutSendingFramesTheBoxStaysAsItWasAndClosingStops) {
  ReceiveWindow* receive = OpenReceive();
  ASSERT_NE(receive, nullptr);
  Paste("typed by hand");
  InReceive<QCheckBox>(receive, "SendFrames")->setChecked(false);
  receive->StartFromFile(WriteRecording("pass.wav", SynthesizeBeacon(kFrameA, Beacon(900.0, 10.0))));
  auto* stream = InReceive<QTextEdit>(receive, "Stream");
  ASSERT_EVENTUALLY_TRUE(stream->toPlainText().startsWith(kFrameA), kWaitMs);
  EXPECT_EQ(InputBox()->toPlainText(), "typed by hand");

  // Closing ends the recording; opened again, it is ready to start.
  receive->close();
  ASSERT_EVENTUALLY_EQ(InReceive<QLabel>(receive, "ReceiveStatus")->text(), QString("Stopped."), 5000);
  EXPECT_EQ(InputBox()->toPlainText(), "typed by hand");
  EXPECT_EQ(OpenReceive(), receive);
  EXPECT_FALSE(InReceive<QPushButton>(receive, "StopButton")->isEnabled());
}

TEST_F(ReceiveWindowTest, TheProgramEndsCleanlyWhileReceiving) {
  ReceiveWindow* receive = OpenReceive();
  ASSERT_NE(receive, nullptr);
  receive->StartFromFile(WriteRecording("pass.wav", SynthesizeBeacon(kFrameA, Beacon(700.0, 10.0))));
  auto* stream = InReceive<QTextEdit>(receive, "Stream");
  ASSERT_EVENTUALLY_TRUE(!stream->toPlainText().isEmpty(), kWaitMs);
  // The main window goes with the Receive window and its reception thread, mid-frame; a leak, a
  // thread left running or a late signal into a deleted window fails here (or under the sanitizers).
  QPointer<ReceiveWindow> watched(receive);
  window_.reset();
  EXPECT_TRUE(watched.isNull());
  // The thread has been joined; whatever it had posted is delivered now, into nothing.
  QCoreApplication::sendPostedEvents();
}

TEST_F(ReceiveWindowTest, ARecordingThatCannotBeReadIsNamed) {
  ReceiveWindow* receive = OpenReceive();
  ASSERT_NE(receive, nullptr);
  WriteFile(FilePath("notes.wav"), "not a recording");
  receive->StartFromFile(FilePath("notes.wav"));
  ASSERT_EVENTUALLY_TRUE(InReceive<QLabel>(receive, "ReceiveStatus")->text().startsWith("cannot read '"), 5000);
  EXPECT_TRUE(InReceive<QLabel>(receive, "ReceiveStatus")->text().contains("notes.wav"));
  EXPECT_FALSE(InReceive<QPushButton>(receive, "StopButton")->isEnabled());
  EXPECT_EQ(InputBox()->toPlainText(), "");
}

}  // namespace
}  // namespace korvatelis

int main(int argc, char** argv) { return korvatelis::RunOffscreenTests(argc, argv); }
