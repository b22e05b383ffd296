#pragma once

#include <QByteArray>
#include <QList>

#include "capture/screenshot_trim.h"

namespace korvatelis {

// The external converter, started by its plain name and looked up on the PATH.
QByteArray ConverterProgram();

// The converter's arguments: PNG output, trim.transparentColour transparent, at most 256 colours, no
// console output, crop trim.crop, delete the source; the BMP's name comes last as ONE argument of
// exactly its bytes, whatever blanks, quotes, shell characters or bytes that are no UTF-8 it holds
// (it is started with StartedProgram, never through a shell).
// A name starting with '-' gets "./" in front, so the converter cannot take it for an option; the
// file is the same, and so is the PNG the converter writes.
QList<QByteArray> ConverterArguments(const QByteArray& bmpName, const ScreenshotTrim& trim);

}  // namespace korvatelis
