#pragma once

#include <array>
#include <ostream>
#include <string>
#include <string_view>

#include "decoder/field_catalogue.h"
#include "decoder/field_format.h"
#include "decoder/line_decoder.h"

namespace korvatelis {

enum class CsvKind { Frames, Rssi };

// Writes telemetry as CSV, every line of the chosen kind with no 100-record limit, numbers always
// with '.' and rows ended by "\n".
//   Frames: "frame,line,Status,Bat 1 Volt [V],...,Operation Mode", then per frame line its number
//           from 1, its input line number from 1, and fields 0..14 in their display formats.
//   Rssi:   "reading,line,RSSI", then per RSSI line its number, its line number and the value.
class TelemetryCsvWriter {
 public:
  // Writes the header row at once.
  TelemetryCsvWriter(std::ostream& out, CsvKind kind);

  // Takes the next input line (without its line end), normalises and decodes it, and writes a row
  // when it is of the chosen kind.
  void AddLine(std::string_view rawLine);

  // The same for a line already normalised.
  void AddLine(const NormalisedLine& line);

  long long RowsWritten() const { return rows_; }

 private:
  std::ostream& out_;
  CsvKind kind_;
  long long lines_ = 0;
  long long rows_ = 0;
  // Room for the longest row: two counters, fifteen values and their commas.
  std::array<char, 2 * 24 + kFrameFieldCount * (kFieldValueRoom + 1) + 1> row_{};
};

// The header row of the chosen kind, without its line end.
std::string CsvHeader(CsvKind kind);

}  // namespace korvatelis
