// Decoding a recording for the window: off the window thread, with progress and cancel, lines and
// their uncertain characters handed back on the window thread.

#include <gtest/gtest.h>

#include <QAction>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTest>
#include <QUrl>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <fstream>
#include <memory>
#include <string>

#include "ui/audio_file_decoding.h"
#include "ui/main_window.h"
#include "qt_test_support.h"
#include "testaudio/synthetic_beacon.h"
#include "testaudio/wav_writer.h"

namespace korvatelis {
namespace {

// Frame lines in the shape RandomFrame makes, including groups that begin with '-'. The tests
// expect them back character for character.
constexpr const char* kFrameA = "6FBE02 1203 3639 4365 8205 4454 1787 3065 8808 1086 4694 -623 7840 6967 2";
constexpr const char* kFrameB = "47C311 9029 -150 9292 5055 -952 1549 4507 -615 0589 -418 3516 3576 -866 6";
// Each wait may last a minute, since decoding runs on another thread and the spies wait for its
// signal.
constexpr int kWaitMs = 60000;

class AudioFileDecodingTest : public testing::Test {
 protected:
  // Keys `text` at 34 wpm with 10 dB SNR at the default rate and writes it as 16-bit WAV in the
  // temporary folder. A failed write fails the test, but the path is still returned.
  std::string WriteRecording(const std::string& name, const std::string& text) {
    KeyingConditions conditions;
    conditions.wordsPerMinute = 34.0;
    conditions.snrDb = 10.0;
    const std::string path = folder_.filePath(QString::fromStdString(name)).toStdString();
    EXPECT_TRUE(WriteWav(path, SynthesizeBeacon(text, conditions), conditions.sampleRate, WavSamples::Pcm16));
    return path;
  }

  QTemporaryDir folder_;
  // Parent widget for AudioFileDecoding; the destruction test looks for progress dialogs among its
  // children.
  QWidget window_;
};

TEST_F(AudioFileDecodingTest, HandsBackTheRecoveredLines) {
  AudioFileDecoding decoding(&window_);
  QSignalSpy decoded(&decoding, &AudioFileDecoding::decoded);
  QSignalSpy failed(&decoding, &AudioFileDecoding::failed);
  const std::string path = WriteRecording("beacon.wav", std::string(kFrameA) + " DE OH2KOR " + kFrameB);
  ASSERT_TRUE(decoding.Start(QString::fromStdString(path)));
  EXPECT_TRUE(decoding.IsRunning());
  EXPECT_FALSE(decoding.Start(QString::fromStdString(path)));  // one at a time
  ASSERT_TRUE(decoded.wait(kWaitMs));
  EXPECT_FALSE(decoding.IsRunning());
  EXPECT_EQ(failed.count(), 0);
  // The first argument of `decoded` is the lines; the second is one list of uncertain positions
  // for each line, in the same order.
  const QStringList lines = decoded.at(0).at(0).toStringList();
  EXPECT_EQ(lines, (QStringList{kFrameA, "DE OH2KOR", kFrameB}));
  const auto uncertain = decoded.at(0).at(1).value<QList<QList<int>>>();
  ASSERT_EQ(uncertain.size(), 3);
  // Only the two frame lines must be free of uncertain characters; the middle line may have some.
  EXPECT_TRUE(uncertain[0].isEmpty());
  EXPECT_TRUE(uncertain[2].isEmpty());
}

TEST_F(AudioFileDecodingTest, NoRecordingFailsWithAMessage) {
  AudioFileDecoding decoding(&window_);
  QSignalSpy decoded(&decoding, &AudioFileDecoding::decoded);
  QSignalSpy failed(&decoding, &AudioFileDecoding::failed);
  const QString path = folder_.filePath("notes.txt");
  // A text file holding a frame line is not audio. Start accepts it, and the failure comes once
  // the file is read.
  std::ofstream(path.toStdString()) << kFrameA << "\r\n";
  ASSERT_TRUE(decoding.Start(path));
  ASSERT_TRUE(failed.wait(kWaitMs));
  EXPECT_EQ(decoded.count(), 0);
  const QString message = failed.at(0).at(0).toString();
  // Only the prefix is checked; the reason after the colon is left open.
  EXPECT_TRUE(message.startsWith("cannot read '" + path + "': ")) << message.toStdString();
  // A folder is refused without reading it.
  ASSERT_TRUE(decoding.Start(folder_.path()));
  ASSERT_TRUE(failed.wait(kWaitMs));
  // at(1) is the second failure, the one for the folder.
  EXPECT_EQ(failed.at(1).at(0).toString(), "cannot read '" + folder_.path() + "': is a folder");
}

TEST_F(AudioFileDecodingTest, CancelStopsEarlyWithTheLinesSoFar) {
  AudioFileDecoding decoding(&window_);
  QSignalSpy decoded(&decoding, &AudioFileDecoding::decoded);
  std::string text;
  for (int i = 0; i < 8; ++i) text += std::string(i % 2 == 0 ? kFrameA : kFrameB) + " ";
  const std::string path = WriteRecording("long.wav", text);
  ASSERT_TRUE(decoding.Start(QString::fromStdString(path)));
  // Cancel comes right after Start, while the eight-frame recording is still being decoded.
  // `decoded` must still arrive, with fewer lines than frames.
  decoding.Cancel();
  ASSERT_TRUE(decoded.wait(kWaitMs));
  EXPECT_LT(decoded.at(0).at(0).toStringList().size(), 8);
  EXPECT_FALSE(decoding.IsRunning());
}

TEST_F(AudioFileDecodingTest, DestroyedWhileDecodingIsSafe) {
  const std::string path = WriteRecording("beacon.wav", std::string(kFrameA) + " " + kFrameB);
  auto decoding = std::make_unique<AudioFileDecoding>(&window_);
  ASSERT_TRUE(decoding->Start(QString::fromStdString(path)));
  // The decoder is destroyed while its thread runs. The test passes if nothing crashes and no
  // progress dialog is left on the parent.
  decoding.reset();
  QCoreApplication::processEvents();  // posts to the gone object are dropped
  EXPECT_TRUE(window_.findChildren<QProgressDialog*>().isEmpty());
}

// The main window: File > Decode Audio File... and a dropped recording fill the input box.
class DecodeAudioInWindow : public AudioFileDecodingTest {
 protected:
  void SetUp() override {
    // The settings path is in the fresh temporary folder, so no settings file is found there.
    window_ = std::make_unique<MainWindow>(folder_.filePath("no-such-conf.ini").toStdString());
    // Message boxes are not shown; each is recorded as "title: text".
    window_->SetMessageSink([this](QMessageBox::Icon, const QString& title, const QString& text) {
      messages_ << title + ": " + text;
    });
    // In place of the file dialog, Decode Audio gets chosen_ and every other choice gets an empty
    // string.
    window_->SetFileChooser([this](MainWindow::FileChoice choice) {
      return choice == MainWindow::FileChoice::DecodeAudio ? chosen_ : QString();
    });
    inputBox_ = FindControl<QPlainTextEdit>(window_.get(), "Text8");
  }

  std::unique_ptr<MainWindow> window_;
  QPlainTextEdit* inputBox_ = nullptr;
  QString chosen_;
  QStringList messages_;
};

TEST_F(DecodeAudioInWindow, MenuCommandAppendsTheLinesAndTheBoxDecodesThem) {
  // Existing text, so the test can check that recovered lines are appended after it.
  inputBox_->setPlainText("S1 7F 00 00 00");
  chosen_ = QString::fromStdString(WriteRecording("pass.wav", std::string(kFrameA) + " DE OH2KOR " + kFrameB));
  QSignalSpy changed(inputBox_, &QPlainTextEdit::textChanged);
  window_->findChild<QAction*>("MenuFileDecodeAudio")->trigger();
  ASSERT_TRUE(changed.wait(kWaitMs));
  EXPECT_EQ(changed.count(), 1);  // one edit, one decode
  // The recovered lines follow the existing text, each on its own line.
  EXPECT_EQ(inputBox_->toPlainText(), QString("S1 7F 00 00 00\n") + kFrameA + "\nDE OH2KOR\n" + kFrameB);
  // The counts come from decoding the whole box after the append.
  EXPECT_EQ(window_->State().Records.FrameCount, 2);
  EXPECT_EQ(window_->State().Records.RssiCount, 1);
  EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(DecodeAudioInWindow, DroppedRecordingIsDecodedAndNoRecordingGetsAMessage) {
  const QString recording = QString::fromStdString(WriteRecording("drop.wav", kFrameB));
  QSignalSpy changed(inputBox_, &QPlainTextEdit::textChanged);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(recording)});
  QWidget* target = inputBox_->viewport();
  const QPoint where = target->rect().center();
  // The drag must be accepted on enter before the drop is sent. Both events go to the viewport,
  // which receives drops for a QPlainTextEdit.
  QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  ASSERT_TRUE(changed.wait(kWaitMs));
  // The box was empty, so it holds only the one recovered line.
  EXPECT_EQ(inputBox_->toPlainText(), kFrameB);

  chosen_ = folder_.filePath("notes.wav");
  // Text under a .wav name: the extension alone does not make the file readable audio.
  std::ofstream(chosen_.toStdString()) << "not a recording\r\n";
  window_->DecodeAudioFile(chosen_);
  // The failure arrives later through the event loop, so the test waits for it.
  ASSERT_EVENTUALLY_EQ(messages_.size(), 1, kWaitMs);
  EXPECT_TRUE(messages_[0].startsWith("Decode Audio File: cannot read '" + chosen_ + "': ")) << messages_[0].toStdString();
  // A failed decode leaves the box as it was.
  EXPECT_EQ(inputBox_->toPlainText(), kFrameB);
}

}  // namespace
}  // namespace korvatelis

int main(int argc, char** argv) { return korvatelis::RunOffscreenTests(argc, argv); }
