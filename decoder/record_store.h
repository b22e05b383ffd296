#pragma once

#include <array>

#include "decoder/field_catalogue.h"

namespace korvatelis {

// Sixteen values, one per field index.
using TelemetryRecord = std::array<double, kFieldCount>;

// One hundred records numbered 1..100, zero-filled when created. Record numbers and slots outside
// the table are never read or written: reading gives 0, writing does nothing.
class RecordTable {
 public:
  static constexpr int kFirstRecord = 1;
  static constexpr int kLastRecord = 100;

  static constexpr bool Holds(int record) { return record >= kFirstRecord && record <= kLastRecord; }

  double Value(int record, int slot) const;
  void SetValue(int record, int slot, double value);

 private:
  std::array<TelemetryRecord, kLastRecord> records_{};
};

// How many records of a count can be walked from record 1: the count clamped to 0..100.
constexpr int WalkableRecords(int count) {
  if (count < 0) return 0;
  return count > RecordTable::kLastRecord ? RecordTable::kLastRecord : count;
}

// The decoded telemetry, kept for the whole run. A decode resets only the counts; records beyond
// the new counts keep what earlier decodes left in them. The counts go on counting past 100 even
// though only records 1..100 are stored.
struct RecordStore {
  RecordTable FrameTable;
  RecordTable RssiTable;
  int FrameCount = 0;
  int RssiCount = 0;
};

}  // namespace korvatelis
