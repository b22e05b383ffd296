#include "decoder/csv_export.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

#include "decoder/number_reading.h"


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

// Fields read as a leading number, divided by 100 and shown with two decimals. When such a field's
// characters are a plain whole number n (as nearly all measurements are), its value is the double
// nearest n / 100, which is written as n / 100 exactly; so the row is written from n.
constexpr std::array<bool, kFieldCount> kHundredthsFields = [] {
  std::array<bool, kFieldCount> fields{};
  for (int field = 0; field < kFieldCount; ++field) {
    const FieldInfo& info = FieldCatalogue[field];
    fields[field] = info.reading == FieldReading::LeadingNumber && info.divisor == 100 &&
                    info.format == DisplayFormat::TwoDecimals;
  }
  return fields;
}();

// Where WriteHundredths promises the text of the value.
constexpr std::int64_t kExactHundredthsLimit = 100'000'000'000'000;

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
    if (kHundredthsFields[field]) {
      const FieldInfo& info = FieldCatalogue[field];
      const std::optional<std::int64_t> hundredths = ReadPlainWholeNumber(line.Characters(info.firstCharacter, info.width));
      if (hundredths && *hundredths > -kExactHundredthsLimit && *hundredths < kExactHundredthsLimit) {
        end = WriteHundredths(end, *hundredths);
        continue;
      }
    }
    end = WriteFieldValue(end, field, DecodeField(line, field));
  }
  *end++ = '\n';
  out_.write(row, end - row);
}

}  // namespace korvatelis
