#pragma once

#include "config/settings.h"
#include "decoder/record_store.h"

namespace korvatelis {

// The program's shared state, alive from start-up to exit: the decoded telemetry and the settings
// read at start-up. The main window owns the one instance; the value display and the chart only
// read it.
struct Module1 {
  RecordStore Records;
  Settings Config;
};

}  // namespace korvatelis
