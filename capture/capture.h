#pragma once

#include <QColor>
#include <QDate>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace korvatelis {

// The part of a screenshot that is kept: the "Telemetry" frame and the chart frame, without the input
// box above and the button and status line below. It fits the window's layout at one pixel per
// logical pixel, which is why captures are made at logical size.
inline constexpr QRect kScreenshotCrop{1, 95, 659, 445};

// The window's background colour, which becomes transparent in the PNG.
inline const QColor kScreenshotTransparentColour{240, 240, 240};

// ImagePath, then "korvatelis_", then the date as DDMMYYYY, then ".bmp". Nothing is put between
// ImagePath and the rest, so a folder needs its own trailing separator.
// Examples: ("", 2 Jan 2015) -> "korvatelis_02012015.bmp";
//           ("C:\\SHOTS\\", 2 Jan 2015) -> "C:\\SHOTS\\korvatelis_02012015.bmp".
// The year has at least four digits (zeros in front), more when it needs them. An invalid date
// gives "00000000", so the name keeps its shape.
QString ScreenshotFileName(const QString& imagePath, const QDate& date);

// The PNG's name for a screenshot: a final ".bmp" (lower case only, as ScreenshotFileName writes
// it) becomes ".png"; nothing before it changes, so a folder such as "/data/bmp/" stays as it is.
// A name that does not end in ".bmp" (".BMP" included) gets ".png" appended, so the PNG never takes
// the place of its source. Examples: "/data/bmp/k.bmp" -> "/data/bmp/k.png"; "k.BMP" -> "k.BMP.png";
// "" -> ".png".
QString ConvertedFileName(const QString& bmpName);

// The external converter, started by its plain name and looked up on the PATH.
QString ConverterProgram();

// The converter's arguments: PNG output, RGB 240,240,240 transparent, at most 256 colours, no
// console output, crop kScreenshotCrop, delete the source; the BMP's name comes last as ONE argument,
// whatever blanks, quotes or shell characters it holds (it never passes through a shell).
// A name starting with '-' gets "./" in front, so the converter cannot take it for an option; the
// file is the same, and so is the PNG the converter writes.
QStringList ConverterArguments(const QString& bmpName);

// Starts `program` with `arguments` and returns at once, without waiting for it to finish. A program
// without a folder in its name is looked up on the PATH as it is at the time of the call.
// Returns false when the program cannot be started: an empty name, not found, not executable.
bool StartConverter(const QString& program, const QStringList& arguments);

// The pixels of `area` and its children as a person sees them, at the widget's LOGICAL size
// (area->size()) whatever the screen's scale, in QImage::Format_RGB32 with device pixel ratio 1.
// Works on a hidden widget too. A null widget, a widget of zero width or height, or a picture too
// large to allocate gives a null image.
QImage CaptureClientArea(QWidget* area);

// Writes `image` as a Windows BMP file named `fileName`, replacing a file of that name. The file
// is written under a temporary name beside it and renamed into place, so a failure leaves any earlier
// file untouched and no half-written one. Returns nullopt on success, otherwise a text naming the file
// and the reason in plain words, e.g. "Cannot write '/a/b/k.bmp': the folder '/a/b' does not exist"
// or "Cannot write 'k.bmp': permission denied (the folder '/x' is not writable)". A null image and an
// empty name are errors too, and write nothing.
std::optional<QString> WriteBmp(const QImage& image, const QString& fileName);

// Does in-process what the converter is asked to do:
// 1. reads the picture in `bmpName` (a BMP, or another format Qt recognises by its content); its own
//    alpha values are not used, every pixel counts as opaque;
// 2. cuts out kScreenshotCrop, clipped to the picture when that is smaller; a picture that does not
//    reach the rectangle at all (narrower than 2 or lower than 96 pixels) is an error;
// 3. makes every pixel of exactly RGB 240,240,240 fully transparent (one transparent palette entry);
// 4. keeps at most 256 colours: when the other colours fit beside the transparent entry they all stay
//    exact; otherwise each is rounded to the nearest of 6 x 7 x 6 evenly spaced red, green and blue
//    levels, which moves no channel by more than 25;
// 5. writes an 8-bit palette PNG named ConvertedFileName(bmpName) as WriteBmp writes (temporary name,
//    then renamed into place, replacing an earlier PNG);
// 6. removes the BMP.
// Returns nullopt on success. Otherwise an error text, and the BMP is left in place, except when
// only the last step fails: then the PNG is complete and the text says the BMP could not be removed.
std::optional<QString> ConvertBmpToPng(const QString& bmpName);

}  // namespace korvatelis
