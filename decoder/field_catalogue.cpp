/*
 * Builds a field's caption from the catalogue, adding its unit in brackets when it has one.
 */
#include "decoder/field_catalogue.h"

namespace korvatelis {

std::string CaptionWithUnit(int field) {
  if (!IsFieldIndex(field)) return {};
  const FieldInfo& info = FieldCatalogue[field];
  std::string text(info.caption);
  // Fields without a unit, such as "Status" and "RSSI", keep the bare caption.
  if (!info.unit.empty()) {
    text += " [";
    text += info.unit;
    text += ']';
  }
  return text;
}

}  // namespace korvatelis
