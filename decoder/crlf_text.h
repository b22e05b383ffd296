#pragma once

#include <string>
#include <string_view>

namespace korvatelis {

// Writes UTF-8 `text` into `out` (replacing what `out` held) with every line end of line_ends.h
// turned into CR LF, the one line end DecodeTelemetryText splits at, so the decoder gets exactly the
// lines a person sees: "A\u2028B\u2029C\nD" -> "A\r\nB\r\nC\r\nD". A CR LF stays one line end; a
// text ending in a line end keeps its empty last line ("A\n" -> "A\r\n", two lines for the decoder).
// Any bytes are taken: only the exact UTF-8 codes of the line ends count, every other byte, invalid
// UTF-8 included, is copied as it is. `out`'s storage is reused.
void WithCrLfLineEnds(std::string_view text, std::string& out);

}  // namespace korvatelis
