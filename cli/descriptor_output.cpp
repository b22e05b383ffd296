/*
 * Collects stream output in a 64 KiB buffer and writes it to the descriptor when the buffer fills
 * (overflow) or on a flush (sync). The first failure's errno is kept, after which every write
 * refuses.
 */
#include "cli/descriptor_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvatelis {

namespace {
constexpr std::size_t kBufferSize = std::size_t{1} << 16;
}  // namespace

DescriptorOutput::DescriptorOutput(int descriptor) : descriptor_(descriptor), buffer_(kBufferSize) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

std::string DescriptorOutput::ErrorText() const { return error_ == 0 ? std::string() : std::strerror(error_); }

bool DescriptorOutput::WriteBuffered() {
  if (error_ != 0) return false;
  const char* next = pbase();
  while (next < pptr()) {
    const ssize_t written = ::write(descriptor_, next, static_cast<std::size_t>(pptr() - next));
    if (written < 0 && errno == EINTR) continue;
    // A write of 0 bytes is stored as EIO, so the loop cannot spin for ever.
    if (written <= 0) {
      error_ = written < 0 ? errno : EIO;
      return false;
    }
    next += written;
  }
  // Reset only after everything has been written; after a failure the buffer stays full, so
  // overflow keeps failing.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return true;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type character) {
  if (!WriteBuffered()) return traits_type::eof();
  // An eof argument only flushes the buffer.
  if (!traits_type::eq_int_type(character, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(character);
    pbump(1);
  }
  return traits_type::not_eof(character);
}

int DescriptorOutput::sync() { return WriteBuffered() ? 0 : -1; }

}  // namespace korvatelis
