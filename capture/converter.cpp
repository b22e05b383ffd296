#include "capture/converter.h"

#include <QProcess>

namespace korvatelis {

QString ConverterProgram() { return QStringLiteral("nconvert"); }

QStringList ConverterArguments(const QString& bmpName, const ScreenshotTrim& trim) {
  const QString source = bmpName.startsWith(u'-') ? QStringLiteral("./") + bmpName : bmpName;
  return {QStringLiteral("-out"),
          QStringLiteral("png"),
          QStringLiteral("-transpcolor"),
          QString::number(trim.transparentColour.red()),
          QString::number(trim.transparentColour.green()),
          QString::number(trim.transparentColour.blue()),
          QStringLiteral("-colors"),
          QStringLiteral("256"),
          QStringLiteral("-quiet"),
          QStringLiteral("-crop"),
          QString::number(trim.crop.x()),
          QString::number(trim.crop.y()),
          QString::number(trim.crop.width()),
          QString::number(trim.crop.height()),
          QStringLiteral("-D"),
          source};
}

bool StartConverter(const QString& program, const QStringList& arguments) {
  if (program.isEmpty()) return false;
  // A program name and a list, never a command line: no shell ever splits or interprets a file name.
  return QProcess::startDetached(program, arguments);
}

}  // namespace korvatelis
