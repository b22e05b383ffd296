/*
 * Answers "--help" and "--version" before the window starts. It looks for them anywhere among the
 * arguments, and "--help" wins when both are given. The answer goes to `out` and is flushed. A
 * write or flush failure is reported on `err` with exit status 1.
 */
#include "ui/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "korvatelis_version.h"

namespace korvatelis {

namespace {

constexpr std::string_view kUsage =
    "Usage: korvatelis [--help | --version] [Qt options]\n"
    "The Korvatelis CW telemetry decoder window: type, paste, open or drop beacon text and see its\n"
    "values and the history of one field.\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Qt's own options, such as '-platform offscreen', are passed on to Qt.\n"
    "Settings come from conf.ini next to the program or in ~/.config/korvatelis/.\n";

}  // namespace

std::optional<int> AnswerWithoutWindow(std::span<const std::string_view> arguments, std::FILE* out, std::FILE* err) {
  // Only exact matches count, so "--help=x" or "-h" is not taken as a request.
  const auto given = [&](std::string_view option) {
    return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
  };
  std::string answer;
  if (given("--help")) {
    answer = kUsage;
  } else if (given("--version")) {
    answer = std::string("korvatelis ") + KORVATELIS_VERSION + "\n";
  } else {
    return std::nullopt;
  }
  // errno is cleared first, so a value left by earlier calls is not reported as the reason.
  errno = 0;
  // The flush is checked too, because a buffered write can fail only when it is flushed.
  const bool written = std::fwrite(answer.data(), 1, answer.size(), out) == answer.size() && std::fflush(out) == 0;
  if (!written) {
    const int reason = errno;
    std::fprintf(err, "korvatelis: cannot write the answer: %s\n",
                 reason != 0 ? std::strerror(reason) : "the output is closed");
    return 1;
  }
  return 0;
}

}  // namespace korvatelis
