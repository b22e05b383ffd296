#pragma once

#include <array>
#include <string>
#include <string_view>

namespace korvatelis {

inline constexpr int kFieldCount = 16;
inline constexpr int kFrameFieldCount = 15;  // fields 0..14 come from frame lines
inline constexpr int kRssiField = 15;

// Which record table holds a field's values.
enum class FieldSource { FrameTable, RssiTable };

// How the characters of a field are turned into a number.
enum class FieldReading { Hexadecimal, LeadingNumber };

// How a field's value is written for a person.
enum class DisplayFormat { Hexadecimal, TwoDecimals, WholeNumber };

struct FieldInfo {
  std::string_view caption;
  std::string_view unit;  // "V", "C" or empty
  FieldSource source;
  int firstCharacter;  // 1-based, in the normalised line
  int width;           // characters
  FieldReading reading;
  double divisor;      // the number read is divided by this
  DisplayFormat format;
};

// The one table of the sixteen telemetry fields; everything else reads captions, units and
// positions from here.
inline constexpr std::array<FieldInfo, kFieldCount> FieldCatalogue{{
    {"Status", "", FieldSource::FrameTable, 1, 6, FieldReading::Hexadecimal, 1, DisplayFormat::Hexadecimal},
    {"Bat 1 Volt", "V", FieldSource::FrameTable, 7, 4, FieldReading::LeadingNumber, 100, DisplayFormat::TwoDecimals},
    {"Bat 2 Volt", "V", FieldSource::FrameTable, 11, 4, FieldReading::LeadingNumber, 100, DisplayFormat::TwoDecimals},
    {"Bat 3 Volt", "V", FieldSource::FrameTable, 15, 4, FieldReading::LeadingNumber, 100, DisplayFormat::TwoDecimals},
    {"Bat 1 Temp", "C", FieldSource::FrameTable, 19, 4, FieldReading::LeadingNumber, 100, DisplayFormat::TwoDecimals},
    {"Bat 2 Temp", "C", FieldSource::FrameTable, 23, 4, FieldReading::LeadingNumber, 100, DisplayFormat::TwoDecimals},
    {"Bat 3 Temp", "C", FieldSource::FrameTable, 27, 4, FieldReading::LeadingNumber, 100, DisplayFormat::TwoDecimals},
    {"Upper Panel Temp", "C", FieldSource::FrameTable, 31, 4, FieldReading::LeadingNumber, 100, DisplayFormat::TwoDecimals},
    {"Lower Panel Temp", "C", FieldSource::FrameTable, 35, 4, FieldReading::LeadingNumber, 100, DisplayFormat::TwoDecimals},
    {"Inside Temp", "C", FieldSource::FrameTable, 39, 4, FieldReading::LeadingNumber, 100, DisplayFormat::TwoDecimals},
    {"Panel -Y Temp", "C", FieldSource::FrameTable, 43, 4, FieldReading::LeadingNumber, 100, DisplayFormat::TwoDecimals},
    {"Panel +X Temp", "C", FieldSource::FrameTable, 47, 4, FieldReading::LeadingNumber, 100, DisplayFormat::TwoDecimals},
    {"Panel -X Temp", "C", FieldSource::FrameTable, 51, 4, FieldReading::LeadingNumber, 100, DisplayFormat::TwoDecimals},
    {"Panel +Y Temp", "C", FieldSource::FrameTable, 55, 4, FieldReading::LeadingNumber, 100, DisplayFormat::TwoDecimals},
    {"Operation Mode", "", FieldSource::FrameTable, 59, 1, FieldReading::LeadingNumber, 1, DisplayFormat::WholeNumber},
    {"RSSI", "", FieldSource::RssiTable, 3, 2, FieldReading::Hexadecimal, 1, DisplayFormat::WholeNumber},
}};

// True for 0..15.
constexpr bool IsFieldIndex(int field) { return field >= 0 && field < kFieldCount; }

// The caption followed by " [unit]" when the field has a unit: "Bat 2 Temp [C]", "Status".
// An index outside 0..15 gives an empty text.
std::string CaptionWithUnit(int field);

}  // namespace korvatelis
