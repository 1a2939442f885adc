// What the last file operation worked on, for the line that tells a sysop
// what failed.
#include <atomic>

#include "file/file_ops.h"
#include "file/operation_count.h"
#include "file/ownership.h"

namespace verla::file {

namespace {

// An open file (by address, so noting a line read copies nothing), or else
// the name (and, once known, the host path) the operation was given. The
// log scan's threads read blocks of the one open log at once, so what they
// note is atomic; names are noted only by the thread that runs the stages
// (every other thread that opens files holds QuietOperations).
struct LastOperation {
  std::atomic<Op> op{Op::Open};
  std::atomic<bool> writing{false};
  std::atomic<const FileState*> file{nullptr};
  std::string dosName;
  std::string hostPath;
};

thread_local bool tQuiet = false;  // this thread's operations leave it alone

}  // namespace

LastOperation gLastOperation;

void NoteOperation(Op op, const FileState& f) {
  if (tQuiet) return;
  gLastOperation.op.store(op, std::memory_order_relaxed);
  gLastOperation.writing.store(op == Op::WriteText || op == Op::WriteBlock || f.writing, std::memory_order_relaxed);
  gLastOperation.file.store(&f, std::memory_order_relaxed);
}

void NoteOperation(Op op, std::string_view dosName) {
  if (tQuiet) return;
  gLastOperation.op.store(op, std::memory_order_relaxed);
  gLastOperation.writing.store(op == Op::WriteText || op == Op::WriteBlock || op == Op::Create,
                               std::memory_order_relaxed);
  gLastOperation.file.store(nullptr, std::memory_order_relaxed);
  gLastOperation.dosName.assign(dosName);
  gLastOperation.hostPath.clear();
}

void NoteHostPath(const std::string& hostPath) {
  if (!tQuiet) gLastOperation.hostPath = ShownPath(hostPath);
}
void NoteWriting(bool writing) {
  if (!tQuiet) gLastOperation.writing.store(writing, std::memory_order_relaxed);
}

void Disown(const FileState& f) {
  if (gLastOperation.file.load(std::memory_order_relaxed) != &f) return;
  gLastOperation.file.store(nullptr, std::memory_order_relaxed);
  gLastOperation.dosName = f.dosName;
  gLastOperation.hostPath = ShownPath(f.hostPath);
}

OperationSubject LastOperationSubject() {
  OperationSubject subject;
  subject.op = gLastOperation.op.load(std::memory_order_relaxed);
  subject.writing = gLastOperation.writing.load(std::memory_order_relaxed);
  if (const FileState* file = gLastOperation.file.load(std::memory_order_relaxed)) {
    subject.dosName = file->dosName;
    subject.hostPath = file->hostPath;
  } else {
    subject.dosName = gLastOperation.dosName;
    subject.hostPath = gLastOperation.hostPath;
  }
  return subject;
}

void ForgetLastOperation() {
  gLastOperation.op.store(Op::Open, std::memory_order_relaxed);
  gLastOperation.writing.store(false, std::memory_order_relaxed);
  gLastOperation.file.store(nullptr, std::memory_order_relaxed);
  gLastOperation.dosName.clear();
  gLastOperation.hostPath.clear();
}

QuietOperations::QuietOperations() : before_(tQuiet) { tQuiet = true; }
QuietOperations::~QuietOperations() { tQuiet = before_; }

}  // namespace verla::file
