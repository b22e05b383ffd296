#include <QApplication>
#include <string_view>
#include <vector>

#include "ui/command_line.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  // Answered before QApplication exists, which would need a display.
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (const std::optional<int> exitCode = korvatelis::AnswerWithoutWindow(arguments, stdout, stderr)) return *exitCode;

  QApplication application(argc, argv);
  QApplication::setApplicationName("korvatelis");  // also names the user's settings folder
  QGuiApplication::setDesktopFileName("korvatelis");
  korvatelis::MainWindow window;
  window.show();
  return QApplication::exec();
}
