#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "decoder/line_decoder.h"
#include "decoder/record_store.h"

namespace korvatelis {

// Counts a decoded line in the store and keeps its values when its record number is 1..100: the
// matching count is raised first, so the first line of a kind becomes record 1. Lines beyond record
// 100 are counted but not kept. A count never wraps: it stops at the largest int.
void StoreDecodedLine(RecordStore& store, const DecodedLine& line);

// Decodes the whole text of the input box into the store. Lines are split at "\r\n" only (a lone CR
// or LF stays inside its line), empty lines are kept, and an empty text has no lines. Both counts are
// reset to 0 first; records are never cleared, so records beyond the new counts keep old values.
// `observeLine`, when given, is told of every line in order: its index from 0, the line as normalised
// and its kind, so a caller can tell a person which lines counted without decoding twice.
using LineObserver = std::function<void(std::size_t lineIndex, const NormalisedLine& line, LineKind kind)>;
void DecodeTelemetryText(RecordStore& store, std::string_view text, const LineObserver& observeLine = {});

}  // namespace korvatelis
