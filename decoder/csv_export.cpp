#include "csv_export.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "number_reading.h"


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

namespace {

// A field read as a leading number, divided by 100 and shown with two decimals, whose characters are
// a plain whole number n (as nearly all measurements are), is written straight from n: its value is
// the double nearest n / 100, which is written as n / 100 exactly. Gives nullptr for other fields and
// other characters.
char* WritePlainHundredths(char* out, const NormalisedLine& line, const FieldInfo& field) {
  if (field.reading != FieldReading::LeadingNumber || field.divisor != 100 || field.format != DisplayFormat::TwoDecimals) {
    return nullptr;
  }
  const std::optional<std::int64_t> hundredths = ReadPlainWholeNumber(line.Characters(field.firstCharacter, field.width));
  constexpr std::int64_t kExactLimit = 100'000'000'000'000;  // where WriteHundredths promises the same text
  if (!hundredths || *hundredths <= -kExactLimit || *hundredths >= kExactLimit) return nullptr;
  return WriteHundredths(out, *hundredths);
}

}  // namespace

void TelemetryCsvWriter::AddLine(const NormalisedLine& line) {
  ++lines_;
  const LineKind wanted = kind_ == CsvKind::Frames ? LineKind::Frame : LineKind::Rssi;
  if (ClassifyLine(line) != wanted) return;
  ++rows_;
  char* const row = row_.data();
  char* end = std::to_chars(row, row + 24, rows_).ptr;
  *end++ = ',';
  end = std::to_chars(end, end + 24, lines_).ptr;
  const int first = kind_ == CsvKind::Frames ? 0 : kRssiField;
  const int last = kind_ == CsvKind::Frames ? kFrameFieldCount - 1 : kRssiField;
  for (int field = first; field <= last; ++field) {
    *end++ = ',';
    if (char* const plainEnd = WritePlainHundredths(end, line, FieldCatalogue[field])) {
      end = plainEnd;
      continue;
    }
    end = WriteFieldValue(end, field, DecodeField(line, field));
  }
  *end++ = '\n';
  out_.write(row, end - row);
}

}  // namespace korvatelis
