#include "decode_command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_decode.h"
#include "csv_export.h"
#include "korvatelis_version.h"
#include "line_splitter.h"

namespace korvatelis {

namespace {

constexpr std::string_view kProgram = "korvatelis-decode";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr std::string_view kUsage =
    "Usage: korvatelis-decode [--rssi] [FILE]\n"
    "       korvatelis-decode --audio FILE [--text] [--rssi] [--tone HZ] [--wpm N]\n"
    "Decode Korvatelis CW telemetry beacon lines to CSV on standard output.\n"
    "\n"
    "Reads FILE, or standard input when FILE is absent or '-'. A line ends at CR LF, LF or CR.\n"
    "Lines are decoded as the input box of the korvatelis window decodes them:\n"
    "59 characters after removing blanks make a frame, 10 characters starting \"S1\" an RSSI reading.\n"
    "\n"
    "Options:\n"
    "  --rssi     write the RSSI readings instead of the frames\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Output columns (frames): frame number, input line number, then the fifteen frame fields.\n"
    "\n"
    "Audio: --audio FILE decodes a recording of the beacon (WAV, FLAC, OGG and whatever else libsndfile\n"
    "reads; 8 to 192 kHz, channels mixed to one). The receiver finds the strongest keyed tone between\n"
    "200 and 2500 Hz, follows its drift and the sending speed, and cuts frames out by their shape.\n"
    "The CSV gets a last column Uncertain: how many characters of that line were decided on weak\n"
    "evidence. Line numbers count lines of the recovered text.\n"
    "  --text     write the recovered beacon text instead (one line per line, LF), for the window\n"
    "             or for korvatelis-decode itself\n"
    "  --tone HZ  look for the tone near HZ (200 to 2500)\n"
    "  --wpm N    start from a speed of N words per minute (10 to 35)\n"
    "Exit status: 0 on success, 1 when the input cannot be read, 2 on a usage error.\n";

struct Options {
  CsvKind kind = CsvKind::Frames;
  std::string_view file = "-";
  bool help = false;
  bool version = false;
};

// Parses the arguments; on a usage error returns nothing and writes its one-line message.
std::optional<Options> ParseOptions(std::span<const std::string_view> arguments, std::ostream& err) {
  Options options;
  bool fileSeen = false;
  bool optionsEnded = false;
  for (const std::string_view argument : arguments) {
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument == "--rssi") {
      options.kind = CsvKind::Rssi;
    } else if (!optionsEnded && argument == "--help") {
      options.help = true;
    } else if (!optionsEnded && argument == "--version") {
      options.version = true;
    } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
      err << kProgram << ": unknown option '" << argument << "' (try '" << kProgram << " --help')\n";
      return std::nullopt;
    } else if (fileSeen) {
      err << kProgram << ": more than one FILE given (try '" << kProgram << " --help')\n";
      return std::nullopt;
    } else {
      options.file = argument;
      fileSeen = true;
    }
  }
  return options;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int RunDecodeCommand(std::span<const std::string_view> arguments, std::FILE* standardInput, std::ostream& out,
                     std::ostream& err) {
  if (WantsAudioDecode(arguments)) {
    if (std::find(arguments.begin(), arguments.end(), "--help") == arguments.end()) {
      return RunAudioDecodeCommand(arguments, out, err);
    }
    out << kUsage;
    return kExitSuccess;
  }
  const std::optional<Options> options = ParseOptions(arguments, err);
  if (!options) return kExitUsage;
  if (options->help) {
    out << kUsage;
    return kExitSuccess;
  }
  if (options->version) {
    out << kProgram << ' ' << KORVATELIS_VERSION << '\n';
    return kExitSuccess;
  }

  const bool fromStandardInput = options->file == "-";
  const std::string name(fromStandardInput ? std::string_view("standard input") : options->file);
  std::unique_ptr<std::FILE, FileCloser> opened;
  std::FILE* input = standardInput;
  if (!fromStandardInput) {
    opened.reset(std::fopen(name.c_str(), "rb"));
    if (!opened) {
      err << kProgram << ": cannot read '" << name << "': " << std::strerror(errno) << '\n';
      return kExitCannotRead;
    }
    input = opened.get();
  }

  // The first chunk is read before any output, so a FILE that is a folder gets no header row.
  std::vector<char> buffer(1 << 16);
  std::size_t got = std::fread(buffer.data(), 1, buffer.size(), input);
  const auto readFailed = [&] {
    if (!std::ferror(input)) return false;
    err << kProgram << ": cannot read '" << name << "': " << std::strerror(errno) << '\n';
    return true;
  };
  if (readFailed()) return kExitCannotRead;

  TelemetryCsvWriter writer(out, options->kind);
  LineSplitter splitter([&writer](std::string_view line) { writer.AddLine(line); });
  // A log saved by an editor that marks UTF-8 files: the mark is no character of the first line.
  std::string_view chunk(buffer.data(), got);
  if (chunk.starts_with(kByteOrderMark)) chunk.remove_prefix(kByteOrderMark.size());
  for (;;) {
    splitter.Feed(chunk);
    if (got < buffer.size()) break;
    got = std::fread(buffer.data(), 1, buffer.size(), input);
    chunk = {buffer.data(), got};
  }
  if (readFailed()) return kExitCannotRead;
  splitter.Finish();
  out.flush();
  if (!out) {
    err << kProgram << ": cannot write the output\n";
    return kExitCannotRead;
  }
  return kExitSuccess;
}

}  // namespace korvatelis
