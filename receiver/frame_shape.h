#pragma once

#include <string_view>

namespace korvatelis {

// The beacon sends a frame as 15 groups: the status word (6 hexadecimal characters), thirteen
// measurements (4 characters: four digits, or '-' and three digits) and the operation mode (1 digit).
enum class GroupShape { Status, Measurement, Mode };

inline constexpr int kFrameGroupCount = 15;
inline constexpr int kGroupShapeCount = 3;
inline constexpr int kLongestGroupLength = 6;

// The shape of group `position` (0..14) of a frame; positions outside that range read as Measurement.
GroupShape FrameGroupShape(int position);

// How many characters a group of that shape has.
int GroupShapeLength(GroupShape shape);

// The characters a group of that shape may hold.
std::string_view GroupShapeAlphabet(GroupShape shape);

// The characters a group of that shape may hold at `position` (0-based): a measurement's sign
// stands only before its digits.
std::string_view GroupShapeAlphabetAt(GroupShape shape, int position);

// Where other text (a call sign) may stand, run into frame groups by a word gap that noise filled.
enum class OtherText { None, Before, After };

// Whether `text` is exactly a group of that shape.
bool TextFitsGroupShape(std::string_view text, GroupShape shape);

}  // namespace korvatelis
