#pragma once

#include <array>
#include <string>
#include <string_view>

namespace korvatelis::fuzz {

// Each check feeds arbitrary bytes (any length, invalid UTF-8 and NUL included) through one group of
// functions and tests promises that must hold for every input. It returns a description of the
// first broken promise, or an empty text when all hold. The fuzzers trap on a non-empty result; the
// ordinary test suite replays the stored inputs through the same checks.

// DecodeTelemetryText: counts, line kinds, which records are written, repeatability, and that a text
// cut at one of its "\r\n" decodes as its two parts one after the other.
std::string CheckTelemetryText(std::string_view bytes);

// ReadLeadingNumber and ParseHex: finite and repeatable results, blanks that do not matter, a
// character that ends every number, signs, and the two hexadecimal readers agreeing. Also the
// display formats of what was read and of the first eight bytes taken as a double.
std::string CheckNumberReading(std::string_view bytes);

// ReadSettings: a value never holds a line end, line ends of any form give the same settings, and a
// line added at the end or a comment added at the start does what it says and nothing else.
std::string CheckSettingsText(std::string_view bytes);

// LineSplitter and TelemetryCsvWriter: the same lines and the same CSV whatever the chunking, rows
// of the right shape, and the same values as DecodeTelemetryText gives for those lines.
std::string CheckCsvStream(std::string_view bytes);

// WithCrLfLineEnds, the input box's text on its way to the decoder: the decoder gets exactly the lines
// a person sees, a text made for the decoder stays as it is, and each line decodes as it does alone.
std::string CheckBoxText(std::string_view bytes);

struct FuzzTarget {
  std::string_view name;  // also the folder of its inputs under fuzz/corpus and fuzz/regressions
  std::string (*check)(std::string_view bytes);
};

inline constexpr std::array<FuzzTarget, 5> kFuzzTargets{{
    {"fuzz_decode_text", &CheckTelemetryText},
    {"fuzz_number_reading", &CheckNumberReading},
    {"fuzz_settings", &CheckSettingsText},
    {"fuzz_csv_stream", &CheckCsvStream},
    {"fuzz_box_text", &CheckBoxText},
}};

// For the fuzzer entry points: prints the violation and traps, so libFuzzer keeps the input.
void TrapOnViolation(const std::string& violation);

}  // namespace korvatelis::fuzz
