/*
 * Parses the `--audio` form of the command line, runs the audio receiver over the file and writes
 * each recovered line, either as text or as a CSV row with an extra Uncertain count.
 * RunAudioDecodeCommand parses first, then hands DecodeAudioFile a sink that is called once per
 * recovered line. In CSV mode the sink lets a TelemetryCsvWriter write into an in-memory stream,
 * so that each row can be extended before it reaches `out`. The header is written only once:
 * before the first row, or after a successful decode that gave no rows.
 */
#include "cli/audio_decode.h"

#include <charconv>
#include <optional>
#include <sstream>
#include <string>

#include "decoder/csv_export.h"
#include "cli/decode_command.h"
#include "receiver/audio_file_decoding.h"

namespace korvatelis {

namespace {

constexpr std::string_view kProgram = "korvatelis-decode";

struct AudioOptions {
  std::string file;
  bool text = false;
  CsvKind kind = CsvKind::Frames;
  ReceiverHints hints;
};

// Accepts only text that is entirely a number within [lowest, highest]. For example, "700" gives
// 700, while "700Hz" fails because `end` stops short. Writing the range test as a negated
// conjunction also rejects "nan", since every comparison with NaN is false.
std::optional<double> ParseNumber(std::string_view text, double lowest, double highest) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !(value >= lowest && value <= highest)) {
    return std::nullopt;
  }
  return value;
}

// Every argument must be one of the audio options; FILE arrives only as the value of `--audio`. A
// repeated `--tone` or `--wpm` keeps the last value, whereas a second `--audio` is an error.
std::optional<AudioOptions> ParseAudioOptions(std::span<const std::string_view> arguments, std::ostream& err) {
  AudioOptions options;
  bool fileSeen = false;
  const auto usageError = [&err](const std::string& message) {
    err << kProgram << ": " << message << " (try '" << kProgram << " --help')\n";
    return std::nullopt;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Checked before `++i`, so that reading the value never goes past the end of `arguments`.
    const bool hasValue = i + 1 < arguments.size();
    if (argument == "--text") {
      options.text = true;
    } else if (argument == "--rssi") {
      options.kind = CsvKind::Rssi;
    } else if (argument == "--audio" || argument == "--tone" || argument == "--wpm") {
      if (!hasValue) return usageError("option '" + std::string(argument) + "' needs a value");
      // The next argument is always taken as the value, even one starting with '-'. For example,
      // "--audio --text" names a file "--text".
      const std::string_view value = arguments[++i];
      if (argument == "--audio") {
        if (fileSeen) return usageError("more than one FILE given");
        options.file = value;
        fileSeen = true;
      } else if (argument == "--tone") {
        options.hints.toneHz = ParseNumber(value, 200.0, 2500.0);
        if (!options.hints.toneHz) return usageError("--tone needs a frequency from 200 to 2500 Hz, not '" + std::string(value) + "'");
      } else {
        options.hints.wordsPerMinute = ParseNumber(value, 10.0, 35.0);
        if (!options.hints.wordsPerMinute) return usageError("--wpm needs a speed from 10 to 35, not '" + std::string(value) + "'");
      }
    } else {
      // This also rejects "--" and "--help"; RunDecodeCommand handles `--help` before calling
      // here.
      return usageError("'" + std::string(argument) + "' does not go with --audio");
    }
  }
  return options;
}

}  // namespace

// The scan stops at "--", so "-- --audio" makes "--audio" a FILE for the text decoder.
bool WantsAudioDecode(std::span<const std::string_view> arguments) {
  for (const std::string_view argument : arguments) {
    if (argument == "--") return false;
    if (argument == "--audio") return true;
  }
  return false;
}

int RunAudioDecodeCommand(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err) {
  const std::optional<AudioOptions> options = ParseAudioOptions(arguments, err);
  if (!options) return kExitUsage;

  // The CSV writer's row for each line, with the line's count of uncertain characters added.
  std::ostringstream row;
  TelemetryCsvWriter writer(row, options->kind);
  // Discards anything the writer put into `row` when it was built; the header, with its extra
  // column, comes from writeHeader.
  row.str({});
  bool headerWritten = false;
  const auto writeHeader = [&] {
    if (headerWritten || options->text) return;
    out << CsvHeader(options->kind) << ",Uncertain\n";
    headerWritten = true;
  };
  const auto sink = [&](BeaconLine line) {
    if (options->text) {
      out << line.text << '\n';
      return;
    }
    writeHeader();
    const long long rowsBefore = writer.RowsWritten();
    writer.AddLine(line.text);
    // A line that gives no row (neither a frame nor a reading) is dropped, with no count printed.
    if (writer.RowsWritten() == rowsBefore) return;
    std::string text = row.str();
    row.str({});
    // Removes the writer's line end so the count joins the same row; "a,b\n" with two uncertain
    // characters becomes "a,b,2".
    if (!text.empty() && text.back() == '\n') text.pop_back();
    out << text << ',' << line.uncertain.size() << '\n';
  };
  // An empty text means the file was decoded.
  const std::string error = DecodeAudioFile(options->file, options->hints, sink);
  if (!error.empty()) {
    err << kProgram << ": cannot read '" << options->file << "': " << error << '\n';
    return kExitFailure;
  }
  writeHeader();
  out.flush();
  if (!out) {
    err << kProgram << ": cannot write the output\n";
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace korvatelis
