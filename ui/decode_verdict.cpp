/*
 * Builds the status-line summary of counted frames, RSSI readings and other lines, adding a note
 * for each kind beyond RecordTable::kLastRecord.
 */
#include "ui/decode_verdict.h"

#include <QStringList>

#include "decoder/record_store.h"

namespace korvatelis {

namespace {

QString Counted(int count, const QString& one, const QString& many) {
  // Only exactly 1 takes the singular form, so 0 gives "0 frames".
  return QString::number(count) + ' ' + (count == 1 ? one : many);
}

}  // namespace

QString DecodeVerdict(int frames, int rssiReadings, int otherLines) {
  QString verdict = Counted(frames, "frame", "frames") + ", " +
                    Counted(rssiReadings, "RSSI reading", "RSSI readings") + ", " +
                    Counted(otherLines, "other line", "other lines");
  QStringList cut;
  if (frames > RecordTable::kLastRecord) cut << "frames";
  if (rssiReadings > RecordTable::kLastRecord) cut << "RSSI readings";
  if (!cut.isEmpty()) {
    // With kLastRecord at 100, 150 frames and 120 readings add "; only the first 100 frames and
    // the first 100 RSSI readings are shown".
    verdict += QString("; only the first %1 ").arg(RecordTable::kLastRecord) +
               cut.join(QString(" and the first %1 ").arg(RecordTable::kLastRecord)) + " are shown";
  }
  return verdict;
}

}  // namespace korvatelis
