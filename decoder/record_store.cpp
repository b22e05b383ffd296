/*
 * Bounds-checked slot access for RecordTable: an out-of-range record or slot reads as 0, and a
 * write to one is dropped.
 */
#include "decoder/record_store.h"

namespace korvatelis {

namespace {
constexpr bool IsSlot(int slot) { return slot >= 0 && slot < kFieldCount; }
}  // namespace

double RecordTable::Value(int record, int slot) const {
  if (!Holds(record) || !IsSlot(slot)) return 0.0;
  // Record 1 is row 0.
  return records_[record - kFirstRecord][slot];
}

void RecordTable::SetValue(int record, int slot, double value) {
  if (!Holds(record) || !IsSlot(slot)) return;
  records_[record - kFirstRecord][slot] = value;
}

}  // namespace korvatelis
