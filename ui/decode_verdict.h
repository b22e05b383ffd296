#pragma once

#include <QString>

namespace korvatelis {

// What one decode found, for the status line: "3 frames, 2 RSSI readings, 4 other lines". When a
// kind passed the 100 records the window can show, it says so:
// "150 frames, 0 RSSI readings, 0 other lines; only the first 100 frames are shown".
// Blank lines are not counted as other lines.
QString DecodeVerdict(int frames, int rssiReadings, int otherLines);

}  // namespace korvatelis
