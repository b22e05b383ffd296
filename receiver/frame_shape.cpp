/*
 * Maps each frame position to its group shape, and each shape to its length and the characters it
 * allows; TextFitsGroupShape checks a text against both, position by position.
 */
#include "receiver/frame_shape.h"

namespace korvatelis {

GroupShape FrameGroupShape(int position) {
  if (position == 0) return GroupShape::Status;
  if (position == kFrameGroupCount - 1) return GroupShape::Mode;
  return GroupShape::Measurement;
}

int GroupShapeLength(GroupShape shape) {
  switch (shape) {
    case GroupShape::Status: return 6;
    case GroupShape::Mode: return 1;
    case GroupShape::Measurement: break;
  }
  return 4;
}

std::string_view GroupShapeAlphabet(GroupShape shape) {
  switch (shape) {
    case GroupShape::Status: return "0123456789ABCDEF";
    case GroupShape::Mode: return "0123456789";
    case GroupShape::Measurement: break;
  }
  return "0123456789-";
}

std::string_view GroupShapeAlphabetAt(GroupShape shape, int position) {
  // For example, "-123" fits a measurement because '-' is allowed only at index 0, while "1-23"
  // fails at index 1.
  if (shape == GroupShape::Measurement && position > 0) return "0123456789";
  return GroupShapeAlphabet(shape);
}

bool TextFitsGroupShape(std::string_view text, GroupShape shape) {
  // A text of the wrong length is rejected before any character is looked up against the alphabet.
  if (text.size() != static_cast<std::size_t>(GroupShapeLength(shape))) return false;
  for (std::size_t position = 0; position < text.size(); ++position) {
    if (GroupShapeAlphabetAt(shape, static_cast<int>(position)).find(text[position]) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace korvatelis
