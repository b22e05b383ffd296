// End to end through a real sound device: a private PulseAudio server's null sink (see
// with_null_sink.sh, which runs this program) is played a recording of the beacon with paplay, and
// the Receive window records the sink's monitor through Qt Multimedia.

#include <QAction>
#include <QAudioDevice>
#include <QComboBox>
#include <QLabel>
#include <QMediaDevices>
#include <QProcess>
#include <QPushButton>
#include <QTextEdit>
#include <string>

#include "testaudio/synthetic_beacon.h"
#include "testaudio/wav_writer.h"
#include "ui/receive_window.h"
#include "window_fixture.h"

namespace korvatelis {
namespace {

constexpr const char* kFrameA = "6FBE02 1203 3639 4365 8205 4454 1787 3065 8808 1086 4694 -623 7840 6967 2";
constexpr const char* kFrameB = "47C311 9029 -150 9292 5055 -952 1549 4507 -615 0589 -418 3516 3576 -866 6";
constexpr int kWaitMs = 120000;

class LiveAudio : public WindowFixture {};

// pactl against the test's server (PULSE_SERVER is set by the script); returns its exit code.
int Pactl(const QStringList& arguments) {
  QProcess pactl;
  pactl.start("pactl", arguments);
  if (!pactl.waitForFinished(10000)) return -1;
  return pactl.exitStatus() == QProcess::NormalExit ? pactl.exitCode() : -1;
}

TEST_F(LiveAudio, FramesPlayedIntoTheSoundCardReachTheInputBox) {
  ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER")) << "run me through with_null_sink.sh";
  KeyingConditions conditions;
  conditions.sampleRate = 44100;
  conditions.toneHz = 750.0;
  conditions.wordsPerMinute = 35.0;
  conditions.snrDb = 10.0;
  const QString recording = FilePath("pass.wav");
  ASSERT_TRUE(WriteWav(recording.toStdString(), SynthesizeBeacon(std::string(kFrameA) + " " + kFrameB, conditions),
                       conditions.sampleRate, WavSamples::Pcm16));

  StartWithConfig("[Settings]\r\n");
  Find<QAction>("MnuReceive")->trigger();
  auto* receive = window_->findChild<ReceiveWindow*>("Receive");
  ASSERT_NE(receive, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(receive));

  // The system's default input is preselected: the null sink's monitor.
  auto* devices = FindControl<QComboBox>(receive, "InputDevice");
  ASSERT_EQ(QMediaDevices::defaultAudioInput().description(), devices->currentText());
  EXPECT_TRUE(devices->currentText().contains("Korvatelis-Air")) << devices->currentText().toStdString();
  auto* status = FindControl<QLabel>(receive, "ReceiveStatus");
  FindControl<QPushButton>(receive, "StartButton")->click();
  ASSERT_EVENTUALLY_TRUE(status->text().startsWith("Receiving from"), 10000);

  QProcess player;
  player.start("paplay", {"--device=korvatelis_air", recording});
  ASSERT_TRUE(player.waitForStarted(10000));
  ASSERT_EVENTUALLY_EQ(FindControl<QLabel>(receive, "ToneLabel")->text(), QString("Tone: 750 Hz"), kWaitMs);
  ASSERT_EVENTUALLY_EQ(InputBox()->toPlainText(), QString(kFrameA) + "\n" + kFrameB, kWaitMs);
  EXPECT_EQ(FrameCount(), 2);
  EXPECT_EQ(ValueText(5), "44.54");  // Bat 2 Temp of the first frame, shown after each decode
  EXPECT_TRUE(FindControl<QTextEdit>(receive, "Stream")->toPlainText().contains(kFrameB));
  if (player.state() != QProcess::NotRunning) {
    ASSERT_TRUE(player.waitForFinished(kWaitMs));
  }
  EXPECT_EQ(player.exitCode(), 0);

  // The sound card goes away while recording (its input goes with it): a clear message, and what
  // was decoded stays.
  ASSERT_EQ(Pactl({"unload-module", "module-null-sink"}), 0);
  ASSERT_EVENTUALLY_EQ(status->text(), QString("The audio input is gone; recording stopped. What was received is kept."), 20000);
  EXPECT_FALSE(FindControl<QPushButton>(receive, "StopButton")->isEnabled());
  EXPECT_EQ(InputBox()->toPlainText(), QString(kFrameA) + "\n" + kFrameB);
}

}  // namespace
}  // namespace korvatelis

int main(int argc, char** argv) { return korvatelis::RunOffscreenTests(argc, argv); }
