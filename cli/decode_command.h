#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace korvatelis {

// Exit codes of korvatelis-decode.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the input cannot be read or the output cannot be written
inline constexpr int kExitUsage = 2;

// Runs `korvatelis-decode [--rssi] [FILE]` with the arguments after the program name. Reads FILE, or
// the descriptor `standardInput` when FILE is absent or "-", as it arrives (memory stays the same
// whatever the size of the input or the length of its lines), and writes CSV to the descriptor
// `standardOutput`. When that is not a regular file (a terminal or a pipe), the rows of each piece of
// input are written as soon as it has been read. A UTF-8 byte order mark at the start of the input
// is skipped. Stops at the first failed write. Messages go to `err`; the result is the exit code.
int RunDecodeCommand(std::span<const std::string_view> arguments, int standardInput, int standardOutput,
                     std::ostream& err);

}  // namespace korvatelis
