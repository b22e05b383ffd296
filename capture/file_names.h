#pragma once

#include <QByteArray>
#include <QDate>

namespace korvatelis {

// ImagePath, then "korvatelis_", then the date as DDMMYYYY, then ".bmp". Nothing is put between
// ImagePath and the rest, so a folder needs its own trailing separator. Names are bytes, as the
// system knows the file (see safe_save.h): ImagePath's bytes are kept as conf.ini has them.
// Examples: ("", 2 Jan 2015) -> "korvatelis_02012015.bmp";
//           ("C:\\SHOTS\\", 2 Jan 2015) -> "C:\\SHOTS\\korvatelis_02012015.bmp".
// The year has at least four digits (zeros in front), more when it needs them. An invalid date
// gives "00000000", so the name keeps its shape.
QByteArray ScreenshotFileName(const QByteArray& imagePath, const QDate& date);

// The PNG's name for a screenshot: a final ".bmp" (lower case only, as ScreenshotFileName writes
// it) becomes ".png"; nothing before it changes, so a folder such as "/data/bmp/" stays as it is.
// A name that does not end in ".bmp" (".BMP" included) gets ".png" appended, so the PNG never takes
// the place of its source. Examples: "/data/bmp/k.bmp" -> "/data/bmp/k.png"; "k.BMP" -> "k.BMP.png";
// "" -> ".png".
QByteArray ConvertedFileName(const QByteArray& bmpName);

}  // namespace korvatelis
