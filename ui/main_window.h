#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "decoder/csv_export.h"
#include "ui/about_window.h"
#include "ui/default_config_file.h"
#include "ui/module1.h"
#include "ui/window_style.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace korvatelis {

class AudioFileDecoding;
class FieldPanel;
class StartedProgram;
class HistoryChart;
class ReceiveWindow;
class TelemetryInputBox;

// The main window "Form1": the telemetry input box, the field rows, the history chart, the
// screenshot button and the status line. Every control carries its design name as objectName
// ("Text8", "Option1_5", "Text1_5", "Label2_5", "MSChart1", ...), so tests find them by that name.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The classic button-face grey of the client area, which the screenshot's PNG makes transparent.
  static inline const QColor kWindowColour{240, 240, 240};
  static inline const QColor kInputBoxColour = kWindowColour;  // the box sits flush with the window
  static inline const QColor kStatusTextColour{128, 128, 128};
  // The part of the client area a screenshot keeps: the "Telemetry" frame and the chart frame,
  // without the input box above and the button and status line below. It follows the layout at one
  // pixel per logical pixel, which is why captures are made at logical size.
  static constexpr QRect kScreenshotCrop = TwipRect(15, 1425, 9885, 6675);
  // The field a decode selects: "Bat 2 Temp".
  static constexpr int kSelectedAfterDecode = 5;

  // Starts up: captions from the field catalogue, then the settings file `configFile`.
  explicit MainWindow(const std::filesystem::path& configFile = DefaultConfigFile(), QWidget* parent = nullptr);
  // Converters still running go on running.
  ~MainWindow() override;

  // The change handler of the input box: decode the whole box, show record 1, select field 5.
  void DecodeAndShow();

  // A text longer than this many characters takes longer than a frame (16 ms) to decode, so its
  // changes are decoded from the event loop instead of at once: see DecodeWhenDue.
  static constexpr int kLongestTextDecodedAtOnce = 1000 * 1000;

  // Fills the sixteen value boxes from record n of both tables, whatever the counts say.
  void ShowRecord(int record);

  // Highlights field i's value box, leaves only its selector on and draws its chart. Indexes
  // outside 0..15 change nothing.
  void SelectField(int field);

  // Captions the chart frame for field i and draws field i of every stored record (at most 100).
  void ShowFieldChart(int field);

  // The screenshot command of the "S" button: the client area as a dated BMP in ImagePath, then its
  // conversion to a cropped PNG.
  void TakeScreenshot();

  const Module1& State() const { return module_; }

  // Where messages for the person go; a message box unless a test puts something else here.
  using MessageSink = std::function<void(QMessageBox::Icon icon, const QString& title, const QString& text)>;
  void SetMessageSink(MessageSink sink) { showMessage_ = std::move(sink); }

  // Which file the person picked for a command; an empty text when they cancelled. A file dialog,
  // starting in the folder of the file chosen last, unless a test puts something else here.
  enum class FileChoice { OpenText, DecodeAudio, ExportFrames, ExportRssi };
  using FileChooser = std::function<QString(FileChoice choice)>;
  void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

  // File > Open... and a dropped file: the file's text replaces the input box, which then decodes.
  // A file that cannot be loaded gets a message and leaves the box as it was.
  void OpenTextFile(const QString& path);

  // File > Decode Audio File... and a dropped recording: decoded off the window thread, and the
  // recovered beacon lines appended to the input box, which decodes them as typed text. A file that
  // is no recording gets a message and leaves the box as it was.
  void DecodeAudioFile(const QString& path);

  // "Receive": opens the live reception window (once; again it is brought to the front). Its frames
  // are appended to the input box as they arrive.
  ReceiveWindow* ShowReceiveWindow();

  // File > Export CSV... and Export RSSI CSV...: every frame (or RSSI reading) of the box as CSV.
  void ExportCsv(CsvKind kind);

 signals:
  // A decode has finished and its result is shown.
  void decoded();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Runs DecodeAndShow for a change of the box: at once for a text up to kLongestTextDecodedAtOnce
  // characters, otherwise queued once for all the changes that come before it runs.
  void DecodeWhenDue();
  void ApplySettings(const std::filesystem::path& configFile);
  void BuildMenu();
  void BuildControls();
  QWidget* BuildClientArea();
  void BuildStatusRow(QWidget* client);
  void SetTabOrder();
  // Asks chooseFile_ and remembers the chosen file's folder, where the next dialog starts.
  QString ChooseFile(FileChoice choice);
  // A dropped file: a recording is decoded as audio, anything else opened as text.
  void OpenDroppedFile(const QString& path);
  // Converts the BMP just written to a PNG and says so on the status line, or says what went wrong.
  void ConvertScreenshot(const QByteArray& bmpName);
  // Keeps `converter` among the running converters, under the BMP it converts, until it ends.
  void WatchConverter(const QByteArray& bmpName, std::unique_ptr<StartedProgram> converter);

  Module1 module_;
  AboutWindowHolder aboutWindow_;
  MessageSink showMessage_;
  FileChooser chooseFile_;
  AudioFileDecoding* audioDecoding_ = nullptr;  // made when first needed
  ReceiveWindow* receiveWindow_ = nullptr;       // made when first needed; closes with this window
  QString lastFolder_;  // of the last file chosen in a dialog; empty: the working folder
  TelemetryInputBox* inputBox_ = nullptr;    // Text8
  FieldPanel* fieldPanel_ = nullptr;         // Frame2
  QGroupBox* chartFrame_ = nullptr;          // Frame1
  HistoryChart* chart_ = nullptr;            // MSChart1
  QPushButton* screenshotButton_ = nullptr;  // Command1
  QLineEdit* statusLine_ = nullptr;          // Text7
  // The external converters still running, by the BMP each converts; at most one per file.
  std::map<QByteArray, std::unique_ptr<StartedProgram>> runningConverters_;
  bool decodeQueued_ = false;
};

}  // namespace korvatelis
