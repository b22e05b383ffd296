#pragma once

// The main window as the window tests drive it: started from a conf.ini, shown offscreen, with its
// messages collected instead of shown, its controls found by their design names, and a fake
// converter program alone on the PATH when a test asks for one.

#include <gtest/gtest.h>

#include <QAction>
#include <QByteArray>
#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "qt_test_support.h"
#include "ui/history_chart.h"
#include "ui/main_window.h"
#include "ui/telemetry_input_box.h"

namespace korvatelis {

inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale::c());
    ASSERT_TRUE(folder_.isValid());
    savedPath_ = qgetenv("PATH");
  }
  void TearDown() override {
    QLocale::setDefault(QLocale::c());
    qputenv("PATH", savedPath_);
  }

  // The main window with settings from `configFile`, shown, with messages collected as "title: text".
  void Start(const QString& configFile) {
    window_ = std::make_unique<MainWindow>(configFile.toStdString());
    window_->SetMessageSink([this](QMessageBox::Icon icon, const QString& title, const QString& text) {
      messages_ << title + ": " + text;
      messageIcons_ << icon;
    });
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  // The main window with a conf.ini of these bytes.
  void StartWithConfig(const QByteArray& confIni) {
    WriteFile(FilePath("conf.ini"), confIni);
    Start(FilePath("conf.ini"));
  }

  // Makes the folder "bin" the whole PATH, so that the converter is found there or not at all.
  void UseOnlyConvertersFromBin() {
    ASSERT_TRUE(QDir().mkpath(FilePath("bin")));
    qputenv("PATH", FilePath("bin").toLocal8Bit());
  }
  // A shell script "bin/nconvert" running `body`; "$0" in it names the script.
  void InstallConverter(const QByteArray& body) {
    const QString script = FilePath("bin/nconvert");
    WriteFile(script, "#!/bin/sh\n" + body);
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }

  template <typename T>
  T* Find(const QString& name) const {
    return FindControl<T>(window_.get(), name);
  }
  QPlainTextEdit* InputBox() const { return Find<QPlainTextEdit>("Text8"); }
  TelemetryInputBox* MarkedBox() const { return Find<TelemetryInputBox>("Text8"); }
  QLineEdit* ValueBox(int field) const { return Find<QLineEdit>("Text1_" + QString::number(field)); }
  QString ValueText(int field) const { return ValueBox(field)->text(); }
  QRadioButton* Selector(int field) const { return Find<QRadioButton>("Option1_" + QString::number(field)); }
  HistoryChart* Chart() const { return Find<HistoryChart>("MSChart1"); }
  QString Status() const { return Find<QLineEdit>("Text7")->text(); }
  QPushButton* ScreenshotButton() const { return Find<QPushButton>("Command1"); }
  int FrameCount() const { return window_->State().Records.FrameCount; }

  // Puts text in the box as a paste does: one edit of the whole text.
  void Paste(const QString& text) {
    InputBox()->selectAll();
    InputBox()->insertPlainText(text);
  }

  // Makes `change` and returns once the decode of the box's new text is shown: a long text is decoded
  // from the event loop rather than at once.
  void ChangeAndWaitForDecode(const std::function<void()>& change) {
    QSignalSpy decoded(window_.get(), &MainWindow::decoded);
    change();
    if (decoded.isEmpty()) {
      ASSERT_TRUE(decoded.wait(120000)) << "no decode followed the change";
    }
  }

  QString FilePath(const QString& name) const { return folder_.filePath(name); }

  QTemporaryDir folder_;
  QByteArray savedPath_;
  QStringList messages_;
  QList<QMessageBox::Icon> messageIcons_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace korvatelis
