#include "csv_export.h"

#include <charconv>


namespace korvatelis {

std::string CsvHeader(CsvKind kind) {
  if (kind == CsvKind::Rssi) return "reading,line," + CaptionWithUnit(kRssiField);
  std::string header = "frame,line";
  for (int field = 0; field < kFrameFieldCount; ++field) {
    header += ',';
    header += CaptionWithUnit(field);
  }
  return header;
}

TelemetryCsvWriter::TelemetryCsvWriter(std::ostream& out, CsvKind kind) : out_(out), kind_(kind) {
  out_ << CsvHeader(kind_) << '\n';
}

void TelemetryCsvWriter::AddLine(std::string_view rawLine) { AddLine(NormalisedLine(rawLine)); }

void TelemetryCsvWriter::AddLine(const NormalisedLine& line) {
  ++lines_;
  const DecodedLine decoded = DecodeNormalisedLine(line);
  const LineKind wanted = kind_ == CsvKind::Frames ? LineKind::Frame : LineKind::Rssi;
  if (decoded.kind != wanted) return;
  ++rows_;
  char* const row = row_.data();
  char* end = std::to_chars(row, row + 24, rows_).ptr;
  *end++ = ',';
  end = std::to_chars(end, end + 24, lines_).ptr;
  const int first = kind_ == CsvKind::Frames ? 0 : kRssiField;
  const int last = kind_ == CsvKind::Frames ? kFrameFieldCount - 1 : kRssiField;
  for (int field = first; field <= last; ++field) {
    *end++ = ',';
    end = WriteFieldValue(end, field, decoded.values[field]);
  }
  *end++ = '\n';
  out_.write(row, end - row);
}

}  // namespace korvatelis
