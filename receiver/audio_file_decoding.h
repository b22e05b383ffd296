#pragma once

#include <functional>
#include <string>

#include "receiver/beacon_line.h"
#include "receiver/cw_receiver.h"

namespace korvatelis {

// Decodes the recording at `path` block by block (memory stays flat) and hands every recovered line
// to `sink` as soon as it is known. `progress`, when set, is called between blocks with the share of
// the file read so far (0..1); when it returns false decoding stops, the lines so far having been
// delivered. Returns an empty text on success (or cancellation), otherwise why the file cannot be read.
std::string DecodeAudioFile(const std::string& path, const ReceiverHints& hints,
                            const std::function<void(BeaconLine)>& sink,
                            const std::function<bool(double)>& progress = {});

}  // namespace korvatelis
