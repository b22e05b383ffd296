/*
 * Carries out the korvatelis-decode command. Arguments that ask for audio are passed to the audio
 * path; otherwise the text input is read in 64 KiB pieces, each fed to a LineSplitter whose lines
 * go to a TelemetryCsvWriter. All output goes through a DescriptorOutput over the output
 * descriptor. Each return after output has begun passes through finishOutput, which flushes the
 * stream and turns a failed write into exit code 1 with the reason.
 */
#include "cli/decode_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/audio_decode.h"
#include "cli/descriptor_output.h"
#include "decoder/csv_export.h"
#include "decoder/text_characters.h"
#include "korvatelis_version.h"
#include "decoder/line_splitter.h"

namespace korvatelis {

namespace {

constexpr std::string_view kProgram = "korvatelis-decode";
constexpr std::string_view kUsage =
    "Usage: korvatelis-decode [--rssi] [FILE]\n"
    "       korvatelis-decode --audio FILE [--text] [--rssi] [--tone HZ] [--wpm N]\n"
    "Decode Korvatelis CW telemetry beacon lines to CSV on standard output.\n"
    "\n"
    "Reads FILE, or standard input when FILE is absent or '-'. A line ends where the input box of the\n"
    "korvatelis window starts a new line: at CR LF, LF, CR, U+2028, U+2029, U+FDD0 or U+FDD1.\n"
    "Lines are decoded as that input box decodes them:\n"
    "59 characters after removing blanks make a frame, 10 characters starting \"S1\" an RSSI reading.\n"
    "When the output is a terminal or a pipe, each row is written as soon as its line has arrived.\n"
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
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  the input cannot be read or the output cannot be written (the message says why)\n"
    "  2  usage error\n";

// A `file` of "-" means standard input.
struct Options {
  CsvKind kind = CsvKind::Frames;
  std::string_view file = "-";
  bool help = false;
  bool version = false;
};

// Parses the arguments; on a usage error returns nothing and writes its one-line message.
std::optional<Options> ParseOptions(std::span<const std::string_view> arguments, std::ostream& err) {
  // "--" ends the options, so a later "-x" is a FILE name. A lone "-" is never an option because
  // `size() > 1` fails, and it names standard input. `--help` and `--version` may both be set;
  // help is checked first.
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

// Closes a FILE opened here on every return. It stays at -1 for standard input, so the caller's
// descriptor is never closed.
struct DescriptorCloser {
  int descriptor = -1;
  ~DescriptorCloser() {
    if (descriptor >= 0) ::close(descriptor);
  }
};

// Reads what is there, up to the buffer's size, without waiting for more: a pipe hands on each line
// as it is written. Gives the byte count, 0 at the end, or -1 with errno set.
ssize_t ReadSome(int descriptor, std::vector<char>& buffer) {
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
    // Only an interrupted read is retried; any other error is passed on with its errno.
    if (got >= 0 || errno != EINTR) return got;
  }
}

// A descriptor that fstat cannot examine counts as not regular, so its output is flushed piece by
// piece.
bool IsRegularFile(int descriptor) {
  struct stat status {};
  return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

int RunDecodeCommand(std::span<const std::string_view> arguments, int standardInput, int standardOutput,
                     std::ostream& err) {
  DescriptorOutput outputBuffer(standardOutput);
  std::ostream out(&outputBuffer);
  // Every way out that has written something ends here, so no failed write goes unnoticed.
  const auto finishOutput = [&](int exitCode) {
    out.flush();
    // Exit codes other than success are kept when every write succeeded.
    if (!outputBuffer.Failed()) return exitCode;
    err << kProgram << ": cannot write the output: " << outputBuffer.ErrorText() << '\n';
    return kExitFailure;
  };

  if (WantsAudioDecode(arguments)) {
    // `--help` anywhere among audio arguments prints the usage, because the audio parser would
    // reject it as an unknown argument.
    if (std::find(arguments.begin(), arguments.end(), "--help") == arguments.end()) {
      return finishOutput(RunAudioDecodeCommand(arguments, out, err));
    }
    out << kUsage;
    return finishOutput(kExitSuccess);
  }
  const std::optional<Options> options = ParseOptions(arguments, err);
  if (!options) return kExitUsage;
  if (options->help) {
    out << kUsage;
    return finishOutput(kExitSuccess);
  }
  if (options->version) {
    out << kProgram << ' ' << KORVATELIS_VERSION << '\n';
    return finishOutput(kExitSuccess);
  }

  const bool fromStandardInput = options->file == "-";
  const std::string name(fromStandardInput ? std::string_view("standard input") : options->file);
  // Takes the errno value at the point of failure, because later calls may change errno.
  const auto cannotRead = [&](int error) {
    err << kProgram << ": cannot read '" << name << "': " << std::strerror(error) << '\n';
    return kExitFailure;
  };
  DescriptorCloser opened;
  int input = standardInput;
  if (!fromStandardInput) {
    opened.descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (opened.descriptor < 0) return cannotRead(errno);
    input = opened.descriptor;
  }

  // The first piece is read before any output, so a FILE that is a folder gets no header row.
  std::vector<char> buffer(std::size_t{1} << 16);
  // On a folder, read fails (EISDIR on Linux), so this returns before the writer has written
  // anything.
  ssize_t got = ReadSome(input, buffer);
  if (got < 0) return cannotRead(errno);

  // Rows for a terminal or pipe are flushed after each piece; for a regular file they stay
  // buffered until the buffer fills or the end.
  const bool live = !IsRegularFile(standardOutput);
  TelemetryCsvWriter writer(out, options->kind);
  LineSplitter splitter([&writer](const NormalisedLine& line) { writer.AddLine(line); });
  // A log saved by an editor that marks UTF-8 files: the mark is no character of the first line.
  std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
  // Only the first piece can start with the mark.
  piece = WithoutByteOrderMark(piece);
  // A read of 0 bytes means the end of the input.
  while (got > 0) {
    splitter.Feed(piece);
    if (live) out.flush();
    // Stops at the first failed write instead of reading input whose rows could not be written.
    if (outputBuffer.Failed()) return finishOutput(kExitFailure);
    got = ReadSome(input, buffer);
    if (got < 0) {
      // Prints the read error; finishOutput may then add an output error, and the exit code is 1
      // either way.
      cannotRead(errno);
      return finishOutput(kExitFailure);  // the rows of what was read are kept
    }
    piece = {buffer.data(), static_cast<std::size_t>(got)};
  }
  // Passes on a last line that has no line end.
  splitter.Finish();
  return finishOutput(kExitSuccess);
}

}  // namespace korvatelis
