#include <QApplication>

#include "ui/main_window.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("korvatelis");  // also names the user's settings folder
  QGuiApplication::setDesktopFileName("korvatelis");
  korvatelis::MainWindow window;
  window.show();
  return QApplication::exec();
}
