#include "line_decoder.h"

#include <algorithm>

#include "number_reading.h"
#include "text_characters.h"

namespace korvatelis {

namespace {
constexpr char kNonAsciiCharacter = '\x80';
}  // namespace

NormalisedLine::NormalisedLine(std::string_view rawLine) {
  for (std::size_t pos = 0; pos < rawLine.size() && length_ <= kCapacity;) {
    // Beacon text is ASCII; only other bytes need the UTF-8 rules.
    std::size_t asciiEnd = pos;
    while (asciiEnd < rawLine.size() && static_cast<unsigned char>(rawLine[asciiEnd]) < 0x80) ++asciiEnd;
    AddAsciiCharacters(rawLine.substr(pos, asciiEnd - pos));
    pos = asciiEnd;
    if (pos < rawLine.size()) {
      AddOtherCharacter();
      pos += CharacterSize(rawLine, pos);
    }
  }
}

void NormalisedLine::AddAsciiCharacters(std::string_view ascii) {
  if (length_ > kCapacity) return;
  std::size_t length = length_;  // a local the compiler need not reload after every character stored
  for (char character : ascii) {
    if (character == ' ') continue;
    if (length == kCapacity) {
      length_ = kCapacity + 1;  // too long to be telemetry; the rest does not matter
      return;
    }
    if (character >= 'a' && character <= 'z') character = static_cast<char>(character - 'a' + 'A');
    characters_[length++] = character;
  }
  length_ = length;
}

void NormalisedLine::AddOtherCharacter() {
  if (length_ < kCapacity) {
    characters_[length_++] = kNonAsciiCharacter;
  } else {
    length_ = kCapacity + 1;
  }
}

bool NormalisedLine::operator==(const NormalisedLine& other) const {
  constexpr int kAll = static_cast<int>(kCapacity);
  return length_ == other.length_ && Characters(1, kAll) == other.Characters(1, kAll);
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
