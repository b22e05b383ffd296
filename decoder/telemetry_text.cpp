/*
 * Splits the input text at CR LF, decodes each line and files frame and RSSI values under rising
 * record numbers. For each line DecodeTelemetryText decodes it, then stores it, then calls the
 * observer, so the observer runs after that line is already in the store.
 */
#include "decoder/telemetry_text.h"

#include <limits>

namespace korvatelis {

namespace {

int NextRecordNumber(int& count) {
  // Saturates instead of overflowing; SetValue drops record numbers past 100 anyway.
  if (count < std::numeric_limits<int>::max()) ++count;
  return count;
}

}  // namespace

void StoreDecodedLine(RecordStore& store, const DecodedLine& line) {
  switch (line.kind) {
    case LineKind::Rssi:
      store.RssiTable.SetValue(NextRecordNumber(store.RssiCount), kRssiField, line.values[kRssiField]);
      break;
    case LineKind::Frame: {
      const int record = NextRecordNumber(store.FrameCount);
      for (int field = 0; field < kFrameFieldCount; ++field) {
        store.FrameTable.SetValue(record, field, line.values[field]);
      }
      break;
    }
    case LineKind::Other:
      break;
  }
}

void DecodeTelemetryText(RecordStore& store, std::string_view text, const LineObserver& observeLine) {
  store.FrameCount = 0;
  store.RssiCount = 0;
  if (text.empty()) return;
  constexpr std::string_view kLineEnd = "\r\n";
  for (std::size_t lineIndex = 0;; ++lineIndex) {
    // With no CR LF left, end is npos and substr takes the rest, so "A\r\n" also decodes an empty
    // last line.
    const std::size_t end = text.find(kLineEnd);
    const NormalisedLine line(text.substr(0, end));
    const DecodedLine decoded = DecodeNormalisedLine(line);
    StoreDecodedLine(store, decoded);
    if (observeLine) observeLine(lineIndex, line, decoded.kind);
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + kLineEnd.size());
  }
}

}  // namespace korvatelis
