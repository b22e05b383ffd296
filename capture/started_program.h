#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <memory>

class QSocketNotifier;

namespace korvatelis {

// A program started without waiting for it, so the window can tell whether it still runs. The
// program goes on running when this object is destroyed and when our own program ends.
class StartedProgram : public QObject {
  Q_OBJECT

 public:
  // Starts `program` (looked up on the PATH as it is at the time of the call, unless it names a
  // folder) with `arguments`, each handed over as exactly these bytes, never through a shell, in a
  // session of its own. Returns at once; nullptr when the program cannot be started (an empty name,
  // not found, not executable).
  static std::unique_ptr<StartedProgram> Start(const QByteArray& program, const QList<QByteArray>& arguments);

  ~StartedProgram() override;

  // False until the program has ended and the event loop has noticed. Where the system cannot watch
  // a process (a kernel without process descriptors), a program counts as ended once started.
  bool HasEnded() const { return endWatch_ == nullptr; }

 signals:
  // Emitted once, from the event loop, when the program has ended. A receiver that wants to get rid
  // of this object uses deleteLater().
  void ended();

 private:
  StartedProgram(int pid, int endDescriptor);
  void Reap();

  int pid_;
  int endDescriptor_;  // a process descriptor, readable once the program has ended; -1 after that
  QSocketNotifier* endWatch_;
};

}  // namespace korvatelis
