#include "decoder/line_decoder.h"

#include "decoder/number_reading.h"
#include "decoder/text_characters.h"

namespace korvatelis {

namespace {

constexpr char kNonAsciiCharacter = '\x80';

// Each ASCII byte as it is kept: a-z in upper case, anything else as it is.
constexpr std::array<char, 128> kUpperCase = [] {
  std::array<char, 128> table{};
  for (int byte = 0; byte < 128; ++byte) table[byte] = static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte);
  return table;
}();

}  // namespace

NormalisedLine::NormalisedLine(std::string_view rawLine) {
  for (std::size_t pos = 0; pos < rawLine.size() && length_ <= kCapacity;) {
    // Beacon text is ASCII; only other bytes need the UTF-8 rules. Runs are taken a few hundred
    // bytes at a time, so a long line is left as soon as it is too long.
    const std::size_t limit = rawLine.size() - pos < 256 ? rawLine.size() : pos + 256;
    std::size_t asciiEnd = pos;
    while (asciiEnd < limit && static_cast<unsigned char>(rawLine[asciiEnd]) < 0x80) ++asciiEnd;
    AddAsciiCharacters(rawLine.substr(pos, asciiEnd - pos));
    pos = asciiEnd;
    if (pos < rawLine.size() && static_cast<unsigned char>(rawLine[pos]) >= 0x80) {
      AddOtherCharacter();
      pos += CharacterSize(rawLine, pos);
    }
  }
}

void NormalisedLine::AddAsciiCharacters(std::string_view ascii) {
  // Locals the compiler need not reload after every character stored.
  std::size_t length = length_;
  char* const characters = characters_.data();
  const char* next = ascii.data();
  const char* const end = next + ascii.size();
  while (next < end && length <= kCapacity) {
    // Each character adds at most one, so a batch this long fits in the room left, the spare slot
    // at the end included; the inner loop needs no test of its own.
    const std::size_t room = kCapacity + 1 - length;
    const std::size_t batch = static_cast<std::size_t>(end - next) < room ? static_cast<std::size_t>(end - next) : room;
    for (const char* const stop = next + batch; next < stop; ++next) {
      characters[length] = kUpperCase[static_cast<unsigned char>(*next) & 0x7F];
      length += *next != ' ';
    }
  }
  length_ = length > kCapacity ? kCapacity + 1 : length;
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

double DecodeField(const NormalisedLine& line, int field) {
  if (!IsFieldIndex(field)) return 0.0;
  const FieldInfo& info = FieldCatalogue[field];
  const std::string_view characters = line.Characters(info.firstCharacter, info.width);
  const double number = info.reading == FieldReading::Hexadecimal ? static_cast<double>(ParseHex(characters))
                                                                  : ReadLeadingNumber(characters);
  return number / info.divisor;
}

LineKind ClassifyLine(const NormalisedLine& line) {
  if (line.Length() == kRssiLineLength && line.Characters(1, 2) == "S1") return LineKind::Rssi;
  if (line.Length() == kFrameLineLength) return LineKind::Frame;
  return LineKind::Other;
}

DecodedLine DecodeNormalisedLine(const NormalisedLine& line) {
  DecodedLine decoded;
  decoded.kind = ClassifyLine(line);
  if (decoded.kind == LineKind::Rssi) {
    decoded.values[kRssiField] = DecodeField(line, kRssiField);
  } else if (decoded.kind == LineKind::Frame) {
    for (int field = 0; field < kFrameFieldCount; ++field) {
      decoded.values[field] = DecodeField(line, field);
    }
  }
  return decoded;
}

DecodedLine DecodeLine(std::string_view rawLine) { return DecodeNormalisedLine(NormalisedLine(rawLine)); }

}  // namespace korvatelis
