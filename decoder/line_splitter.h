#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

#include "decoder/line_decoder.h"

namespace korvatelis {

// Cuts a stream of UTF-8 text, fed in chunks of any size, into lines at the line ends of
// line_ends.h, and hands on each line normalised. A line end or a UTF-8 character split across two
// chunks is still one. Memory does not grow with the input: besides the normalised line being built
// (its first 59 characters and its length), at most three bytes of an unfinished character are held,
// so a line of any length, or an endless stream without a line end, is read in constant memory.
class LineSplitter {
 public:
  using LineHandler = std::function<void(const NormalisedLine& line)>;

  explicit LineSplitter(LineHandler handler);

  void Feed(std::string_view chunk);

  // Hands on the last line when the text does not end with a line end. The text "" has no lines,
  // and "A\n" has one.
  void Finish();

 private:
  void TakeByte(unsigned char byte);
  void TakeSequenceByte(unsigned char byte);
  void FlushSequenceAsSeparateCharacters();
  void EndLine();

  LineHandler handler_;
  NormalisedLine line_;
  bool lineOpen_ = false;
  bool lastWasCarriageReturn_ = false;
  // The bytes so far of a multi-byte UTF-8 character, and how many it will have.
  std::array<unsigned char, 4> sequence_{};
  std::size_t sequenceHeld_ = 0;
  std::size_t sequenceLength_ = 0;
};

}  // namespace korvatelis
