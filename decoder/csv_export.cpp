#include "decoder/csv_export.h"

#include "decoder/field_catalogue.h"
#include "decoder/field_format.h"
#include "decoder/line_decoder.h"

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

void TelemetryCsvWriter::AddLine(std::string_view rawLine) {
  ++lines_;
  const DecodedLine decoded = DecodeLine(rawLine);
  const LineKind wanted = kind_ == CsvKind::Frames ? LineKind::Frame : LineKind::Rssi;
  if (decoded.kind != wanted) return;
  ++rows_;
  row_ = std::to_string(rows_);
  row_ += ',';
  row_ += std::to_string(lines_);
  const int first = kind_ == CsvKind::Frames ? 0 : kRssiField;
  const int last = kind_ == CsvKind::Frames ? kFrameFieldCount - 1 : kRssiField;
  for (int field = first; field <= last; ++field) {
    row_ += ',';
    row_ += FormatFieldValue(field, decoded.values[field]);
  }
  row_ += '\n';
  out_.write(row_.data(), static_cast<std::streamsize>(row_.size()));
}

}  // namespace korvatelis
