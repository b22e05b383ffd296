#include <QProcess>

#include "capture.h"

namespace korvatelis {

QString ConverterProgram() { return QStringLiteral("nconvert"); }

QStringList ConverterArguments(const QString& bmpName) {
  const QString source = bmpName.startsWith(u'-') ? QStringLiteral("./") + bmpName : bmpName;
  return {QStringLiteral("-out"),
          QStringLiteral("png"),
          QStringLiteral("-transpcolor"),
          QString::number(kScreenshotTransparentColour.red()),
          QString::number(kScreenshotTransparentColour.green()),
          QString::number(kScreenshotTransparentColour.blue()),
          QStringLiteral("-colors"),
          QStringLiteral("256"),
          QStringLiteral("-quiet"),
          QStringLiteral("-crop"),
          QString::number(kScreenshotCrop.x()),
          QString::number(kScreenshotCrop.y()),
          QString::number(kScreenshotCrop.width()),
          QString::number(kScreenshotCrop.height()),
          QStringLiteral("-D"),
          source};
}

bool StartConverter(const QString& program, const QStringList& arguments) {
  if (program.isEmpty()) return false;
  // A program name and a list, never a command line: no shell ever splits or interprets a file name.
  return QProcess::startDetached(program, arguments);
}

}  // namespace korvatelis
