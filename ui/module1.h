#pragma once

#include <string>

#include "record_store.h"
#include "settings.h"

namespace korvatelis {

// The program's shared state, alive from start-up to exit: the decoded telemetry and the settings
// values. The main window owns the one instance; the value display and the chart only read it.
struct Module1 {
  RecordStore Records;
  std::string ImagePath;  // put directly before screenshot file names
  PngConverter Converter = PngConverter::External;
};

}  // namespace korvatelis
