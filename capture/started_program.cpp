#include "capture/started_program.h"

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <vector>

extern char** environ;

namespace korvatelis {
namespace {

// A descriptor for process `pid` that becomes readable when it ends, or -1. Called directly: the C
// library's own wrapper is not declared for C++ everywhere.
int OpenProcessDescriptor(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

std::unique_ptr<StartedProgram> StartedProgram::Start(const QByteArray& program, const QList<QByteArray>& arguments) {
  if (program.isEmpty() || program.contains('\0')) return nullptr;
  std::vector<QByteArray> storage{program};
  for (const QByteArray& argument : arguments) {
    if (argument.contains('\0')) return nullptr;  // could not arrive as it is
    storage.push_back(argument);
  }
  std::vector<char*> argv;
  for (QByteArray& text : storage) argv.push_back(text.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return nullptr;
  // Its own session: a Ctrl+C meant for our program, or our terminal closing, does not end it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  // glibc's posix_spawnp reports a program that could not be run (not found, not executable) here.
  const int error = posix_spawnp(&pid, storage.front().constData(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return nullptr;
  // Our own child keeps its process id until we reap it, so this descriptor names exactly it.
  const int endDescriptor = OpenProcessDescriptor(pid);
  return std::unique_ptr<StartedProgram>(new StartedProgram(pid, endDescriptor));
}

StartedProgram::StartedProgram(int pid, int endDescriptor)
    : pid_(pid), endDescriptor_(endDescriptor), endWatch_(nullptr) {
  if (endDescriptor_ < 0) {
    // Without a process descriptor there is no way to watch it; reap it now if it has ended already.
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG);
    return;
  }
  endWatch_ = new QSocketNotifier(endDescriptor_, QSocketNotifier::Read, this);
  connect(endWatch_, &QSocketNotifier::activated, this, &StartedProgram::Reap);
}

StartedProgram::~StartedProgram() {
  // Destroyed while it runs: it runs on. Its exit status is left for the system to collect.
  if (endDescriptor_ >= 0) ::close(endDescriptor_);
}

void StartedProgram::Reap() {
  siginfo_t info{};
  if (waitid(P_PIDFD, static_cast<id_t>(endDescriptor_), &info, WEXITED | WNOHANG) != 0 || info.si_pid == 0) {
    return;  // woken before its end: keep watching
  }
  endWatch_->setEnabled(false);
  endWatch_->deleteLater();  // not deleted here: it is the sender of the signal being handled
  endWatch_ = nullptr;
  ::close(endDescriptor_);
  endDescriptor_ = -1;
  emit ended();
}

}  // namespace korvatelis
