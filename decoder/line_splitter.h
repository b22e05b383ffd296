#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace korvatelis {

// Cuts a stream of text, fed in chunks of any size, into lines the way a text box shows a pasted
// text: a line ends at CR LF, at LF or at CR, and a CR LF split across two chunks is still one line
// end. Each line is handed on without its line end; only the line being assembled is held.
class LineSplitter {
 public:
  using LineHandler = std::function<void(std::string_view line)>;

  explicit LineSplitter(LineHandler handler);

  void Feed(std::string_view chunk);

  // Hands on the last line when the text does not end with a line end. The text "" has no lines,
  // and "A\n" has one.
  void Finish();

 private:
  LineHandler handler_;
  std::string pending_;
  bool lastWasCarriageReturn_ = false;
  bool lineOpen_ = false;
};

}  // namespace korvatelis
