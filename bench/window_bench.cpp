// Speed of the real main window on Qt's offscreen platform: a keystroke into a box that already
// holds many beacon lines, start-up until the window is on screen, and the memory a big paste takes.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <chrono>
#include <cstdio>
#include <random>
#include <cstdint>
#include <fstream>
#include <memory>

#include "beacon_lines.h"
#include "testaudio/synthetic_beacon.h"
#include "testaudio/wav_writer.h"
#include "ui/main_window.h"
#include "ui/receive_window.h"

namespace {

using korvatelis::MainWindow;

// A settings file that does not exist, so every window starts with the defaults.
constexpr const char* kNoConfigFile = "/nonexistent/korvatelis-bench/conf.ini";

// The box's text: beacon lines with blank lines among them, LF separated as the box shows them.
QString MakeBeaconLines(int lineCount) {
  korvatelis::BeaconLineGenerator generator(true);
  QStringList lines;
  lines.reserve(lineCount);
  while (lines.size() < lineCount) lines << QString::fromStdString(generator.Next());
  return lines.join('\n');
}

QPlainTextEdit* InputBox(MainWindow& window) { return window.findChild<QPlainTextEdit*>("Text8"); }

// Delivers the work a change leaves queued (chart scene updates, repaint requests) and then paints
// every dirty region into the window's backing store, so a measurement includes drawing.
void FinishPendingWork(MainWindow& window) {
  QCoreApplication::processEvents();
  QEvent updateRequest(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(&window, &updateRequest);
  QCoreApplication::processEvents();
}

bool windowBuiltBefore = false;  // the first window of a process also loads fonts, styles and plugins

std::unique_ptr<MainWindow> ShownWindow() {
  windowBuiltBefore = true;
  auto window = std::make_unique<MainWindow>(kNoConfigFile);
  window->SetMessageSink([](QMessageBox::Icon, const QString&, const QString&) {});
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
  FinishPendingWork(*window);
  return window;
}

// ShownWindow for a benchmark that needs one: nullptr, with the benchmark skipped, when it never shows.
std::unique_ptr<MainWindow> ShownWindowFor(benchmark::State& state) {
  std::unique_ptr<MainWindow> window = ShownWindow();
  if (!window) state.SkipWithError("the window was never exposed");
  return window;
}

// Pastes the way the clipboard does: one edit replacing the whole text.
void Paste(MainWindow& window, const QString& text) {
  QPlainTextEdit* box = InputBox(window);
  // Through the clipboard, as a person pastes.
  QGuiApplication::clipboard()->setText(text);
  box->selectAll();
  box->paste();
  box->moveCursor(QTextCursor::End);
  FinishPendingWork(window);
}

double MegabytesOfKilobytes(long kilobytes) { return static_cast<double>(kilobytes) / 1024.0; }

long PeakRssKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // kilobytes on Linux
}

// Registered first, so the peak is not raised by an earlier benchmark; run it alone
// (--benchmark_filter=PeakMemory) for a figure that owes nothing to the others.
void BM_PeakMemoryAfterPaste(benchmark::State& state) {
  const long before = PeakRssKilobytes();
  const QString text = MakeBeaconLines(static_cast<int>(state.range(0)));
  std::unique_ptr<MainWindow> window = ShownWindowFor(state);
  if (!window) return;
  for (auto _ : state) {
    Paste(*window, text);
    // A keystroke after the paste, as a person goes on typing.
    QTest::keyClick(InputBox(*window), 'x');
    FinishPendingWork(*window);
  }
  state.counters["peak_rss_MiB"] = MegabytesOfKilobytes(PeakRssKilobytes());
  state.counters["peak_rss_before_window_MiB"] = MegabytesOfKilobytes(before);
  state.counters["text_MiB"] = static_cast<double>(text.size() * 2) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PeakMemoryAfterPaste)->Arg(10000)->ArgName("lines")->Iterations(1)->Unit(benchmark::kMillisecond);

// One iteration: one character typed into the box, alternately a letter and Backspace so the text
// does not grow, until the value boxes, the chart and the line marks are decoded, updated and
// painted. Typed at the end of the text (as a person adds lines), the first 100 frames stay as they
// were; typed at the start of the first line, which is a frame, every frame moves up one record, so
// the value boxes and the chart change on every keystroke.
enum class TypeAt { End, Start };

void TypeIntoBox(benchmark::State& state, TypeAt where) {
  std::unique_ptr<MainWindow> window = ShownWindowFor(state);
  if (!window) return;
  Paste(*window, MakeBeaconLines(static_cast<int>(state.range(0))));
  QPlainTextEdit* box = InputBox(*window);
  if (where == TypeAt::Start) box->moveCursor(QTextCursor::Start);
  bool typeLetter = true;
  for (auto _ : state) {
    if (typeLetter) {
      QTest::keyClick(box, 'x');
    } else {
      QTest::keyClick(box, Qt::Key_Backspace);
    }
    typeLetter = !typeLetter;
    FinishPendingWork(*window);
  }
  state.counters["lines"] = static_cast<double>(box->document()->blockCount());
}

void BM_KeystrokeAtEnd(benchmark::State& state) { TypeIntoBox(state, TypeAt::End); }
BENCHMARK(BM_KeystrokeAtEnd)->ArgName("lines")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeystrokeInFirstFrame(benchmark::State& state) { TypeIntoBox(state, TypeAt::Start); }
BENCHMARK(BM_KeystrokeInFirstFrame)->ArgName("lines")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pasting a whole log in one go: one decode of everything, plus Qt laying out the new text.
void BM_PasteLines(benchmark::State& state) {
  std::unique_ptr<MainWindow> window = ShownWindowFor(state);
  if (!window) return;
  const QString texts[] = {MakeBeaconLines(static_cast<int>(state.range(0))),
                           MakeBeaconLines(static_cast<int>(state.range(0))) + "\n"};
  int which = 0;
  for (auto _ : state) {
    Paste(*window, texts[which]);  // two different texts, so every paste is a real change
    which = 1 - which;
  }
}
BENCHMARK(BM_PasteLines)->ArgName("lines")->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One line with no blank or other place to break it (a file without line ends, say), pasted alone.
// Wrapped, Qt would lay it out in time that grows with the square of its length; the box takes
// lines of at most 10,000 characters, so the longer ones measure how fast it refuses them.
void BM_PasteOneUnbrokenLine(benchmark::State& state) {
  std::unique_ptr<MainWindow> window = ShownWindowFor(state);
  if (!window) return;
  const QString line(static_cast<qsizetype>(state.range(0)), QChar('7'));
  for (auto _ : state) {
    Paste(*window, line);
    state.PauseTiming();
    Paste(*window, QString());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PasteOneUnbrokenLine)->ArgName("characters")->Arg(9999)->Arg(128 * 1024)->Arg(16 * 1024 * 1024)
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A box holding one frame and, after it, one line of `state.range(0)` characters (a log pasted
// without its line ends, as far as the box takes it in); one iteration is one character typed into
// the long line, then Backspace, each decoded and painted. Afterwards the counter idle_cpu_percent is
// the processor time the window took over one second of doing nothing (the cursor blinking).
void BM_KeystrokeInOneLongLine(benchmark::State& state) {
  std::unique_ptr<MainWindow> window = ShownWindowFor(state);
  if (!window) return;
  const QString frame = "0001F4 0412 0398 0401 2050 2100 1975 1500 1200 2200 0100 -050 0300 0450 3\n";
  Paste(*window, frame + QString(static_cast<qsizetype>(state.range(0)), QChar('7')));
  QPlainTextEdit* box = InputBox(*window);
  for (auto _ : state) {
    QTest::keyClick(box, 'x');
    FinishPendingWork(*window);
    QTest::keyClick(box, Qt::Key_Backspace);
    FinishPendingWork(*window);
  }
  const auto cpuSeconds = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  const double cpuBefore = cpuSeconds();
  QTest::qWait(1000);
  state.counters["idle_cpu_percent"] = (cpuSeconds() - cpuBefore) * 100.0;
  state.counters["longest_line_in_box"] = static_cast<double>(box->document()->lastBlock().length() - 1);
}
// The box takes lines of at most TelemetryInputBox::kLongestLine (10,000) characters.
BENCHMARK(BM_KeystrokeInOneLongLine)->ArgName("characters")->Arg(1000)->Arg(9999)->Iterations(20)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

long CurrentRssKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Rounds of pasting `state.range(0)` MiB of frames over everything and then clearing the box
// (select all, Delete), as a person does with one log after another. The counters are the resident
// size after the first and the last round's paste and clear: with an undo history that kept every
// text, each round added the text's size again.
void BM_MemoryOverPasteAndClear(benchmark::State& state) {
  std::unique_ptr<MainWindow> window = ShownWindowFor(state);
  if (!window) return;
  const int lines = static_cast<int>(state.range(0) * 1024 * 1024 / 76);
  const QString text = MakeBeaconLines(lines);
  QPlainTextEdit* box = InputBox(*window);
  const long before = CurrentRssKilobytes();
  int round = 0;
  for (auto _ : state) {
    Paste(*window, text);
    if (round == 0) state.counters["rss_round1_pasted_MiB"] = MegabytesOfKilobytes(CurrentRssKilobytes());
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    FinishPendingWork(*window);
    ++round;
    const double cleared = MegabytesOfKilobytes(CurrentRssKilobytes());
    if (round == 1) state.counters["rss_round1_cleared_MiB"] = cleared;
    state.counters["rss_last_cleared_MiB"] = cleared;
  }
  Paste(*window, text);
  state.counters["rss_last_pasted_MiB"] = MegabytesOfKilobytes(CurrentRssKilobytes());
  state.counters["rss_before_MiB"] = MegabytesOfKilobytes(before);
  state.counters["text_MiB_utf16"] = static_cast<double>(text.size() * 2) / (1024.0 * 1024.0);
}
BENCHMARK(BM_MemoryOverPasteAndClear)->ArgName("MiB")->Arg(20)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keys held down in a box of 100,000 frames: one iteration is ten keystrokes delivered at once (as
// key repeat queues them while a decode runs), then the event loop until the window has caught up.
// decodes_per_batch shows the ten taken together.
void BM_HeldKeyOnHugeText(benchmark::State& state) {
  std::unique_ptr<MainWindow> window = ShownWindowFor(state);
  if (!window) return;
  Paste(*window, MakeBeaconLines(static_cast<int>(state.range(0))));
  QPlainTextEdit* box = InputBox(*window);
  int decodes = 0;
  QObject::connect(window.get(), &MainWindow::decoded, [&] { ++decodes; });
  int batches = 0;
  for (auto _ : state) {
    for (int key = 0; key < 10; ++key) QTest::keyClick(box, key % 2 == 0 ? 'x' : 'y');
    FinishPendingWork(*window);
    ++batches;
  }
  state.counters["decodes_per_batch"] = static_cast<double>(decodes) / batches;
}
BENCHMARK(BM_HeldKeyOnHugeText)->ArgName("lines")->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// One iteration: construct the window (which reads its settings), show it, wait until it is exposed
// and painted. Destroying it is not timed. When this is the first window of the process (run it
// alone: --benchmark_filter=StartUp), the counter first_window_ms is that cold first start-up.
void BM_StartUp(benchmark::State& state) {
  static double coldMilliseconds = -1;  // google-benchmark calls this function more than once
  const bool cold = !windowBuiltBefore;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    std::unique_ptr<MainWindow> window = ShownWindow();
    if (cold && coldMilliseconds < 0) {
      coldMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }
    if (!window) {
      state.SkipWithError("the window was never exposed");
      return;
    }
    state.PauseTiming();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  if (coldMilliseconds >= 0) state.counters["first_window_ms"] = coldMilliseconds;
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->UseRealTime();

// A keystroke at the end of 1000 lines while the Receive window receives (a recording played in at
// its own pace, through the same path a sound card's samples take): waterfall, stream and status
// are drawn on the window's thread between keystrokes, and frames arrive in the box.
void BM_KeystrokeWhileReceiving(benchmark::State& state) {
  std::unique_ptr<MainWindow> window = ShownWindowFor(state);
  if (!window) return;
  Paste(*window, MakeBeaconLines(1000));
  const std::string recording = QDir::temp().filePath("korvatelis-bench-receiving.wav").toStdString();
  std::mt19937 random(5);
  std::string text;
  for (int frame = 0; frame < 10; ++frame) text += korvatelis::RandomFrame(random) + " ";
  korvatelis::KeyingConditions keying;
  keying.sampleRate = 48000;
  keying.wordsPerMinute = 35.0;
  keying.snrDb = 3.0;
  korvatelis::WriteWav(recording, korvatelis::SynthesizeBeacon(text, keying), 48000, korvatelis::WavSamples::Pcm16);
  korvatelis::ReceiveWindow* receive = window->ShowReceiveWindow();
  receive->StartFromFile(QString::fromStdString(recording));
  auto* status = receive->findChild<QLabel*>("ReceiveStatus");
  if (!QTest::qWaitFor([status] { return status->text().startsWith("Receiving"); }, 10000)) {
    state.SkipWithError("reception did not start");
    return;
  }
  QTest::qWait(3000);  // the tone found, the waterfall scrolling
  QPlainTextEdit* box = InputBox(*window);
  box->moveCursor(QTextCursor::End);
  bool typeLetter = true;
  for (auto _ : state) {
    QTest::keyClick(box, typeLetter ? Qt::Key_X : Qt::Key_Backspace);
    typeLetter = !typeLetter;
    FinishPendingWork(*window);
    receive->repaint();
    // The next keystroke comes after a person's typing pause, while reception goes on.
    state.PauseTiming();
    QTest::qWait(50);
    state.ResumeTiming();
  }
  std::remove(recording.c_str());
}
BENCHMARK(BM_KeystrokeWhileReceiving)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the end of a frame's last element to its line in the input box, through the Receive window
// fed a recording at its own pace (audio time runs with the clock, in 20 ms steps, as from a sound
// card). The counter latency_ms is the mean over the frames of the recording.
void BM_FrameToInputBox(benchmark::State& state) {
  std::unique_ptr<MainWindow> window = ShownWindowFor(state);
  if (!window) return;
  const double wpm = static_cast<double>(state.range(0));
  std::mt19937 random(9);
  std::vector<std::string> frames;
  for (int frame = 0; frame < 3; ++frame) frames.push_back(korvatelis::RandomFrame(random));
  korvatelis::KeyingConditions keying;
  keying.sampleRate = 48000;
  keying.wordsPerMinute = wpm;
  keying.snrDb = 3.0;
  std::string text;
  std::vector<double> frameEnds;  // seconds from the start of the recording
  for (const std::string& frame : frames) {
    text += (text.empty() ? "" : " ") + frame;
    frameEnds.push_back(keying.leadSeconds + korvatelis::KeyingSeconds(text, wpm));
  }
  const std::string recording = QDir::temp().filePath("korvatelis-bench-latency.wav").toStdString();
  korvatelis::WriteWav(recording, korvatelis::SynthesizeBeacon(text, keying), 48000, korvatelis::WavSamples::Pcm16);
  QPlainTextEdit* box = InputBox(*window);
  double latencySum = 0.0;
  int measured = 0;
  for (auto _ : state) {
    Paste(*window, QString());
    korvatelis::ReceiveWindow* receive = window->ShowReceiveWindow();
    const auto start = std::chrono::steady_clock::now();
    receive->StartFromFile(QString::fromStdString(recording));
    for (std::size_t frame = 0; frame < frames.size(); ++frame) {
      const bool arrived = QTest::qWaitFor(
          [box, frame] { return box->document()->blockCount() > static_cast<int>(frame) && !box->toPlainText().isEmpty(); },
          120000);
      if (!arrived) break;
      const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      latencySum += now - frameEnds[frame];
      ++measured;
    }
    (void)QTest::qWaitFor([receive] { return receive->findChild<QLabel*>("ReceiveStatus")->text() == "Stopped."; }, 60000);
  }
  state.counters["latency_ms"] = measured > 0 ? 1000.0 * latencySum / measured : -1.0;
  state.counters["frames_arrived"] = measured;
  std::remove(recording.c_str());
}
BENCHMARK(BM_FrameToInputBox)->ArgName("wpm")->Arg(12)->Arg(20)->Arg(35)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Benchmarks need no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
