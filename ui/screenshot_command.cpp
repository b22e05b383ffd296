// The "S" button: capture the window into a dated BMP and have it converted to a cropped PNG.

#include <QDate>
#include <QLineEdit>
#include <QPushButton>

#include "capture.h"
#include "main_window.h"

namespace korvatelis {

void MainWindow::TakeScreenshot() {
  screenshotButton_->hide();  // the button has no place in the picture
  const QImage picture = CaptureClientArea(centralWidget());
  const QString bmpName = ScreenshotFileName(QString::fromStdString(module_.ImagePath), QDate::currentDate());
  if (const std::optional<QString> error = WriteBmp(picture, bmpName)) {
    showMessage_(QMessageBox::Warning, "Error", *error);
    screenshotButton_->show();
    return;
  }
  statusLine_->setText(bmpName + " saved");

  if (module_.Converter == PngConverter::Builtin) {
    if (const std::optional<QString> error = ConvertBmpToPng(bmpName)) {
      showMessage_(QMessageBox::Warning, "Error", *error);
    } else {
      statusLine_->setText(ConvertedFileName(bmpName) + " converted and saved");
    }
  } else if (StartConverter(ConverterProgram(), ConverterArguments(bmpName))) {
    // Started, not finished: the PNG appears when the converter is done.
    statusLine_->setText(ConvertedFileName(bmpName) + " converted and saved");
  } else {
    showMessage_(QMessageBox::Information, "Error", "nconvert.exe not found");
  }
  screenshotButton_->show();
}

}  // namespace korvatelis
