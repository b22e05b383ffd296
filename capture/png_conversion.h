#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "capture/screenshot_trim.h"

namespace korvatelis {

// Does in-process what the converter is asked to do (file names are bytes, see safe_save.h):
// 1. reads the picture in `bmpName` (a BMP, or another format Qt recognises by its content); its own
//    alpha values are not used, every pixel counts as opaque;
// 2. cuts out trim.crop, clipped to the picture when that is smaller; a picture that does not reach
//    the rectangle at all is an error;
// 3. makes every pixel of exactly trim.transparentColour fully transparent (one transparent palette
//    entry);
// 4. keeps at most 256 colours: when the other colours fit beside the transparent entry they all stay
//    exact; otherwise libimagequant makes an adaptive palette for them, which keeps the most frequent
//    colours exact, and every pixel takes its nearest palette colour (no dithering);
// 5. writes an 8-bit palette PNG named ConvertedFileName(bmpName) as WriteBmp writes (temporary name,
//    then renamed into place, replacing an earlier PNG);
// 6. removes the BMP.
// Returns nullopt on success. Otherwise an error text, and the BMP is left in place, except when
// only the last step fails: then the PNG is complete and the text says the BMP could not be removed.
std::optional<QString> ConvertBmpToPng(const QByteArray& bmpName, const ScreenshotTrim& trim);

}  // namespace korvatelis
