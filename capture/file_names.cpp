#include "capture/file_names.h"

namespace korvatelis {
namespace {

const QString kBmpSuffix = QStringLiteral(".bmp");
const QString kPngSuffix = QStringLiteral(".png");

// Built from the numbers rather than QDate::toString, so an invalid date still gives eight digits.
QString DateDigits(const QDate& date) {
  const QChar zero(u'0');
  return QStringLiteral("%1%2%3")
      .arg(date.day(), 2, 10, zero)
      .arg(date.month(), 2, 10, zero)
      .arg(date.year(), 4, 10, zero);
}

}  // namespace

QString ScreenshotFileName(const QString& imagePath, const QDate& date) {
  return imagePath + QStringLiteral("korvatelis_") + DateDigits(date) + kBmpSuffix;
}

QString ConvertedFileName(const QString& bmpName) {
  if (!bmpName.endsWith(kBmpSuffix, Qt::CaseSensitive)) return bmpName + kPngSuffix;
  return bmpName.chopped(kBmpSuffix.size()) + kPngSuffix;
}

}  // namespace korvatelis
