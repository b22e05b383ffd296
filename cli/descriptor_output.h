#pragma once

#include <streambuf>
#include <string>
#include <vector>

namespace korvatelis {

// An output stream buffer over a POSIX file descriptor that remembers why writing failed. After the
// first failed write every later write fails too, so a stream over it stops at the first error
// (its badbit is set) and ErrorText() tells the reason. Nothing is written on destruction: the owner
// flushes and checks.
class DescriptorOutput : public std::streambuf {
 public:
  explicit DescriptorOutput(int descriptor);

  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;

  bool Failed() const { return error_ != 0; }

  // The system's reason for the first failed write, e.g. "No space left on device"; empty while
  // every write succeeded.
  std::string ErrorText() const;

 protected:
  int_type overflow(int_type character) override;
  int sync() override;

 private:
  bool WriteBuffered();

  int descriptor_;
  std::vector<char> buffer_;
  int error_ = 0;
};

}  // namespace korvatelis
