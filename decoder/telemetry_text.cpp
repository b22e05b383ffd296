#include "telemetry_text.h"

#include <limits>

namespace korvatelis {

namespace {

int NextRecordNumber(int& count) {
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

void DecodeTelemetryText(RecordStore& store, std::string_view text) {
  store.FrameCount = 0;
  store.RssiCount = 0;
  if (text.empty()) return;
  constexpr std::string_view kLineEnd = "\r\n";
  for (;;) {
    const std::size_t end = text.find(kLineEnd);
    StoreDecodedLine(store, DecodeLine(text.substr(0, end)));
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + kLineEnd.size());
  }
}

}  // namespace korvatelis
