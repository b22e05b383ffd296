#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "about_window.h"
#include "config_location.h"
#include "csv_export.h"
#include "field_catalogue.h"
#include "module1.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace korvatelis {

class AudioFileDecoding;
class HistoryChart;
class TelemetryInputBox;

// The main window "Form1": the telemetry input box, the sixteen field rows, the history chart, the
// screenshot button and the status line. Every control carries its design name as objectName
// ("Text8", "Option1_5", "Text1_5", "Label2_5", "MSChart1", ...), so tests find them by that name.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static inline const QColor kSelectedBoxColour{255, 255, 192};
  static inline const QColor kPlainBoxColour{255, 255, 255};
  static inline const QColor kInputBoxColour{240, 240, 240};
  static inline const QColor kWindowColour{240, 240, 240};  // also the button face
  static inline const QColor kStatusTextColour{128, 128, 128};

  // Starts up: captions from the field catalogue, then the settings file `configFile`.
  explicit MainWindow(const std::filesystem::path& configFile = DefaultConfigFile(), QWidget* parent = nullptr);

  // Puts the catalogue's captions on the selectors and its units on the unit labels.
  void InitFieldCaptions();

  // The change handler of the input box: decode the whole box, show record 1, select field 5.
  void DecodeAndShow();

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

  // Which file the person picked for a command; an empty text when they cancelled. A file dialog
  // unless a test puts something else here.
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

  // File > Export CSV... and Export RSSI CSV...: every frame (or RSSI reading) of the box as CSV.
  void ExportCsv(CsvKind kind);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ApplySettings(const std::filesystem::path& configFile);
  void BuildMenu();
  void BuildControls();
  void SetTabOrder();
  void OpenDroppedFile(const QString& path);
  void AppendLines(const QStringList& lines);
  // The box's lines joined with CR LF, in UTF-8, as the decoder reads them; valid until the next call.
  const std::string& InputBoxTextWithCrLf();

  Module1 module_;
  std::string decodeText_;  // the last text handed to the decoder, kept so its buffer is reused
  AboutWindowHolder aboutWindow_;
  MessageSink showMessage_;
  FileChooser chooseFile_;
  AudioFileDecoding* audioDecoding_ = nullptr;
  TelemetryInputBox* inputBox_ = nullptr;                 // Text8
  QGroupBox* telemetryFrame_ = nullptr;                   // Frame2
  std::array<QRadioButton*, kFieldCount> selectors_{};    // Option1(i)
  std::array<QLineEdit*, kFieldCount> valueBoxes_{};      // Text1(i)
  std::array<QLabel*, kFieldCount> unitLabels_{};         // Label2(i)
  QGroupBox* chartFrame_ = nullptr;                       // Frame1
  HistoryChart* chart_ = nullptr;                         // MSChart1
  QPushButton* screenshotButton_ = nullptr;               // Command1
  QLineEdit* statusLine_ = nullptr;                       // Text7
};

}  // namespace korvatelis
