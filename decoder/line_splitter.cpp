#include "decoder/line_splitter.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "decoder/line_ends.h"

namespace korvatelis {

namespace {

// Bytes the fast loop must not take as plain characters: CR, LF and every byte outside ASCII (which
// may start a multi-byte line end).
constexpr std::array<bool, 256> kNeedsCare = [] {
  std::array<bool, 256> table{};
  for (int byte = 0; byte < 256; ++byte) table[byte] = byte >= 0x80 || EndsLine(static_cast<char32_t>(byte));
  return table;
}();

static_assert([] {
  for (char32_t byte = 0; byte < 0x80; ++byte) {
    if (EndsLine(byte) != (byte == '\n' || byte == '\r')) return false;
  }
  return true;
}(), "FindByteNeedingCare looks for CR and LF as the only ASCII line ends");

// The first byte from `next` on that kNeedsCare marks, or `end`. Eight bytes are tested at a time:
// a byte is zero in `word ^ pattern` where it equals the pattern's byte.
const unsigned char* FindByteNeedingCare(const unsigned char* next, const unsigned char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  const auto hasZeroByte = [](std::uint64_t value) { return (value - kOnes) & ~value & kHighBits; };
  while (end - next >= 8) {
    std::uint64_t word;
    std::memcpy(&word, next, sizeof word);
    if ((word & kHighBits) | hasZeroByte(word ^ (kOnes * '\n')) | hasZeroByte(word ^ (kOnes * '\r'))) break;
    next += 8;
  }
  while (next < end && !kNeedsCare[*next]) ++next;
  return next;
}

// How many bytes a UTF-8 character starting with `lead` has; 1 for a byte that starts none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// Whether `byte` may stand at position `index` (from 1) of a character starting with `lead`; the
// ranges of the second byte exclude overlong forms, surrogates and values past U+10FFFF.
bool FitsSequence(unsigned char lead, std::size_t index, unsigned char byte) {
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (index == 1) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  return byte >= low && byte <= high;
}

char32_t CodePoint(const std::array<unsigned char, 4>& bytes, std::size_t length) {
  static constexpr unsigned char kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t value = bytes[0] & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (bytes[i] & 0x3Fu);
  return value;
}

}  // namespace

LineSplitter::LineSplitter(LineHandler handler) : handler_(std::move(handler)) {}

void LineSplitter::Feed(std::string_view chunk) {
  const auto* next = reinterpret_cast<const unsigned char*>(chunk.data());
  const auto* const end = next + chunk.size();
  while (next < end) {
    if (lastWasCarriageReturn_) {
      lastWasCarriageReturn_ = false;
      if (*next == '\n') {  // the LF of a CR LF
        ++next;
        continue;
      }
    }
    if (sequenceHeld_ == 0) {
      // Plain ASCII, nearly all of a beacon log, goes straight into the line.
      const auto* const start = next;
      next = FindByteNeedingCare(next, end);
      if (next != start) {
        line_.AddAsciiCharacters({reinterpret_cast<const char*>(start), static_cast<std::size_t>(next - start)});
        lineOpen_ = true;
      }
      if (next == end) break;
    }
    TakeByte(*next++);
  }
}

void LineSplitter::TakeByte(unsigned char byte) {
  if (sequenceHeld_ > 0) {
    TakeSequenceByte(byte);
    return;
  }
  if (byte < 0x80) {
    if (EndsLine(byte)) {
      EndLine();
      lastWasCarriageReturn_ = byte == '\r';
    } else {
      const char character = static_cast<char>(byte);
      line_.AddAsciiCharacters({&character, 1});
      lineOpen_ = true;
    }
    return;
  }
  lineOpen_ = true;
  sequenceLength_ = SequenceLength(byte);
  if (sequenceLength_ == 1) {
    line_.AddOtherCharacter();
    return;
  }
  sequence_[0] = byte;
  sequenceHeld_ = 1;
}

void LineSplitter::TakeSequenceByte(unsigned char byte) {
  if (!FitsSequence(sequence_[0], sequenceHeld_, byte)) {
    // The bytes held are no character: each counts as one, and this byte starts afresh.
    FlushSequenceAsSeparateCharacters();
    TakeByte(byte);
    return;
  }
  sequence_[sequenceHeld_++] = byte;
  if (sequenceHeld_ < sequenceLength_) return;
  sequenceHeld_ = 0;
  if (EndsLine(CodePoint(sequence_, sequenceLength_))) {
    EndLine();
  } else {
    line_.AddOtherCharacter();
  }
}

void LineSplitter::FlushSequenceAsSeparateCharacters() {
  for (; sequenceHeld_ > 0; --sequenceHeld_) line_.AddOtherCharacter();
}

void LineSplitter::EndLine() {
  handler_(line_);
  line_.Clear();
  lineOpen_ = false;
}

void LineSplitter::Finish() {
  FlushSequenceAsSeparateCharacters();
  if (lineOpen_) EndLine();
  line_.Clear();
  lineOpen_ = false;
  lastWasCarriageReturn_ = false;
}

}  // namespace korvatelis
