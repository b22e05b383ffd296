#include "decoder/line_decoder.h"

#include <algorithm>

#include "decoder/number_reading.h"
#include "decoder/text_characters.h"

namespace korvatelis {

namespace {
constexpr char kNonAsciiCharacter = '\x80';
}  // namespace

NormalisedLine::NormalisedLine(std::string_view rawLine) {
  for (std::size_t pos = 0; pos < rawLine.size();) {
    const char byte = rawLine[pos];
    // Beacon text is ASCII; only other bytes need the UTF-8 rules.
    const std::size_t size = static_cast<unsigned char>(byte) < 0x80 ? 1 : CharacterSize(rawLine, pos);
    pos += size;
    if (byte == ' ') continue;
    if (length_ == kCapacity) {
      length_ = kCapacity + 1;  // too long to be telemetry; the rest does not matter
      return;
    }
    char kept = byte;
    if (size > 1 || static_cast<unsigned char>(byte) >= 0x80) {
      kept = kNonAsciiCharacter;
    } else {
      kept = ToUpperAscii(byte);
    }
    characters_[length_++] = kept;
  }
}

std::string_view NormalisedLine::Characters(int first, int width) const {
  const std::size_t kept = length_ < kCapacity ? length_ : kCapacity;
  if (first < 1 || width < 1 || static_cast<std::size_t>(first) > kept) return {};
  const std::size_t start = static_cast<std::size_t>(first) - 1;
  const std::size_t count = std::min(static_cast<std::size_t>(width), kept - start);
  return {characters_.data() + start, count};
}

namespace {

double ReadField(const NormalisedLine& line, const FieldInfo& field) {
  const std::string_view characters = line.Characters(field.firstCharacter, field.width);
  const double number = field.reading == FieldReading::Hexadecimal ? static_cast<double>(ParseHex(characters))
                                                                   : ReadLeadingNumber(characters);
  return number / field.divisor;
}

}  // namespace

DecodedLine DecodeNormalisedLine(const NormalisedLine& line) {
  DecodedLine decoded;
  if (line.Length() == kRssiLineLength && line.Characters(1, 2) == "S1") {
    decoded.kind = LineKind::Rssi;
    decoded.values[kRssiField] = ReadField(line, FieldCatalogue[kRssiField]);
  } else if (line.Length() == kFrameLineLength) {
    decoded.kind = LineKind::Frame;
    for (int field = 0; field < kFrameFieldCount; ++field) {
      decoded.values[field] = ReadField(line, FieldCatalogue[field]);
    }
  }
  return decoded;
}

DecodedLine DecodeLine(std::string_view rawLine) { return DecodeNormalisedLine(NormalisedLine(rawLine)); }

}  // namespace korvatelis
