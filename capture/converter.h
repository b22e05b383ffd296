#pragma once

#include <QString>
#include <QStringList>

#include "capture/screenshot_trim.h"

namespace korvatelis {

// The external converter, started by its plain name and looked up on the PATH.
QString ConverterProgram();

// The converter's arguments: PNG output, trim.transparentColour transparent, at most 256 colours, no
// console output, crop trim.crop, delete the source; the BMP's name comes last as ONE argument,
// whatever blanks, quotes or shell characters it holds (it never passes through a shell).
// A name starting with '-' gets "./" in front, so the converter cannot take it for an option; the
// file is the same, and so is the PNG the converter writes.
QStringList ConverterArguments(const QString& bmpName, const ScreenshotTrim& trim);

// Starts `program` with `arguments` and returns at once, without waiting for it to finish. A program
// without a folder in its name is looked up on the PATH as it is at the time of the call.
// Returns false when the program cannot be started: an empty name, not found, not executable.
bool StartConverter(const QString& program, const QStringList& arguments);

}  // namespace korvatelis
