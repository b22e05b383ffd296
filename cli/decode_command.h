#pragma once

#include <cstdio>
#include <ostream>
#include <span>
#include <string_view>

namespace korvatelis {

// Exit codes of korvatelis-decode.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitCannotRead = 1;
inline constexpr int kExitUsage = 2;

// Runs `korvatelis-decode [--rssi] [FILE]` with the arguments after the program name. Reads FILE, or
// `standardInput` when FILE is absent or "-", in chunks (memory stays at one line whatever the input
// size), and writes CSV to `out`. A UTF-8 byte order mark at the start of the input is skipped. Messages go to `err`; the result is the exit code.
int RunDecodeCommand(std::span<const std::string_view> arguments, std::FILE* standardInput, std::ostream& out,
                     std::ostream& err);

}  // namespace korvatelis
