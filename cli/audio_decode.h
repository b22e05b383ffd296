#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace korvatelis {

// Whether the arguments ask for the audio path (`--audio` before any `--`).
bool WantsAudioDecode(std::span<const std::string_view> arguments);

// Runs `korvatelis-decode --audio FILE [--text] [--rssi] [--tone HZ] [--wpm N]`: decodes the
// recording and writes the CSV of the recovered lines with a last column `Uncertain` (characters
// decided on weak evidence), or with --text the recovered beacon text, one line per line, ended by LF.
// Returns the exit code; messages go to `err`.
int RunAudioDecodeCommand(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err);

}  // namespace korvatelis
