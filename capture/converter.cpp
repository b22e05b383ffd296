/*
 * Names the external converter and builds its argument list from a ScreenshotTrim, turning the
 * colour channels and crop rectangle into decimal byte strings in a fixed order that ends with the
 * BMP's name.
 */
#include "capture/converter.h"

namespace korvatelis {

QByteArray ConverterProgram() { return QByteArrayLiteral("nconvert"); }

QList<QByteArray> ConverterArguments(const QByteArray& bmpName, const ScreenshotTrim& trim) {
  // Only a leading '-' matters: "-k.bmp" becomes "./-k.bmp", the same file in the working folder.
  const QByteArray source = bmpName.startsWith('-') ? QByteArrayLiteral("./") + bmpName : bmpName;
  return {QByteArrayLiteral("-out"),
          QByteArrayLiteral("png"),
          QByteArrayLiteral("-transpcolor"),
          QByteArray::number(trim.transparentColour.red()),
          QByteArray::number(trim.transparentColour.green()),
          QByteArray::number(trim.transparentColour.blue()),
          QByteArrayLiteral("-colors"),
          QByteArrayLiteral("256"),
          QByteArrayLiteral("-quiet"),
          QByteArrayLiteral("-crop"),
          QByteArray::number(trim.crop.x()),
          QByteArray::number(trim.crop.y()),
          QByteArray::number(trim.crop.width()),
          QByteArray::number(trim.crop.height()),
          QByteArrayLiteral("-D"),
          source};
}

}  // namespace korvatelis
