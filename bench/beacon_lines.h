#pragma once

#include <cstdio>
#include <random>
#include <string>

namespace korvatelis {

// Beacon lines as a receiving station logs them: mostly frames written with blanks between the
// groups, an RSSI reading every few lines, now and then a line of noise or (when asked for) a blank
// line. Seeded, so every run measures the same text; the first line is always a frame.
class BeaconLineGenerator {
 public:
  explicit BeaconLineGenerator(bool withBlankLines) : withBlankLines_(withBlankLines) {}

  std::string Next() {
    const int pick = first_ ? kFrame : kind_(random_);
    first_ = false;
    if (pick == 0) return withBlankLines_ ? std::string() : Noise();
    if (pick == 1) return Noise();
    if (pick <= 4) return Format("S1 %02X 00 00 00", rssi_(random_));
    std::string line = Format("%06X", status_(random_));
    for (int field = 1; field <= 13; ++field) {
      const int value = field <= 3 ? volts_(random_) : temperature_(random_);
      line += value < 0 ? Format(" -%03d", -value / 10) : Format(" %04d", value);
    }
    line += ' ';
    line += static_cast<char>('0' + mode_(random_));
    return line;
  }

 private:
  static constexpr int kFrame = 19;

  static std::string Format(const char* format, int value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(value));
    return buffer;
  }
  std::string Noise() {
    static const char* const kNoise[] = {"QRZ DE OPERATOR", "KORVATELIS PASS 4411 AOS 12:03:44", "0001F4 0412 0398 ?",
                                         "S1 7F 00 00 00 00 00", "---"};
    return kNoise[noisePick_(random_)];
  }

  bool withBlankLines_;
  bool first_ = true;
  std::mt19937 random_{20140313};
  std::uniform_int_distribution<int> status_{0, 0xFFFFFF};
  std::uniform_int_distribution<int> volts_{350, 420};
  std::uniform_int_distribution<int> temperature_{-2500, 4500};
  std::uniform_int_distribution<int> mode_{0, 9};
  std::uniform_int_distribution<int> rssi_{0, 0xFF};
  std::uniform_int_distribution<int> kind_{0, kFrame};
  std::uniform_int_distribution<int> noisePick_{0, 4};
};

}  // namespace korvatelis
