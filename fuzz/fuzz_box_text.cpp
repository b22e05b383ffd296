// libFuzzer entry point; the promises checked live in input_checks.cpp, shared with the test suite.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/input_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  korvatelis::fuzz::TrapOnViolation(korvatelis::fuzz::CheckBoxText(bytes));
  return 0;
}
