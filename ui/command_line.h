#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

namespace korvatelis {

// The window program's own options, answered before anything of the window toolkit starts, so they
// work without a display: "--help" writes the usage and "--version" the version to `out`. Returns
// the exit status when the program should end here (0, or 1 with the reason on `err` when `out`
// cannot be written), or nothing when the window should open. Other arguments (Qt's own, such as
// "-platform offscreen") are left to Qt.
std::optional<int> AnswerWithoutWindow(std::span<const std::string_view> arguments, std::FILE* out, std::FILE* err);

}  // namespace korvatelis
