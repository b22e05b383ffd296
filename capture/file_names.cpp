#include "capture/file_names.h"

namespace korvatelis {
namespace {

const QByteArray kBmpSuffix = QByteArrayLiteral(".bmp");
const QByteArray kPngSuffix = QByteArrayLiteral(".png");

// Built from the numbers rather than QDate::toString, so an invalid date still gives eight digits.
QByteArray DateDigits(const QDate& date) {
  const QChar zero(u'0');
  return QStringLiteral("%1%2%3")
      .arg(date.day(), 2, 10, zero)
      .arg(date.month(), 2, 10, zero)
      .arg(date.year(), 4, 10, zero)
      .toLatin1();
}

}  // namespace

QByteArray ScreenshotFileName(const QByteArray& imagePath, const QDate& date) {
  return imagePath + QByteArrayLiteral("korvatelis_") + DateDigits(date) + kBmpSuffix;
}

QByteArray ConvertedFileName(const QByteArray& bmpName) {
  if (!bmpName.endsWith(kBmpSuffix)) return bmpName + kPngSuffix;
  return bmpName.chopped(kBmpSuffix.size()) + kPngSuffix;
}

}  // namespace korvatelis
