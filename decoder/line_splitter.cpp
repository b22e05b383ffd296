#include "decoder/line_splitter.h"

#include <utility>

namespace korvatelis {

LineSplitter::LineSplitter(LineHandler handler) : handler_(std::move(handler)) {}

void LineSplitter::Feed(std::string_view chunk) {
  if (chunk.empty()) return;  // keeps a pending CR, so a CR LF around an empty chunk stays one line end
  std::size_t start = 0;
  if (lastWasCarriageReturn_ && !chunk.empty() && chunk.front() == '\n') start = 1;  // the LF of a CR LF
  lastWasCarriageReturn_ = false;
  while (start < chunk.size()) {
    const std::size_t end = chunk.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      pending_.append(chunk.substr(start));
      lineOpen_ = true;
      return;
    }
    std::string_view line = chunk.substr(start, end - start);
    if (!pending_.empty()) {
      pending_.append(line);
      line = pending_;
    }
    handler_(line);
    pending_.clear();
    lineOpen_ = false;
    start = end + 1;
    if (chunk[end] == '\r') {
      if (start == chunk.size()) {
        lastWasCarriageReturn_ = true;
      } else if (chunk[start] == '\n') {
        ++start;
      }
    }
  }
}

void LineSplitter::Finish() {
  if (lineOpen_) handler_(pending_);
  pending_.clear();
  lineOpen_ = false;
  lastWasCarriageReturn_ = false;
}

}  // namespace korvatelis
