// Every file operation is counted here: a test can make any of them fail,
// and the line that tells a sysop what failed learns what the last one
// worked on.
#include <array>
#include <mutex>

#include "file/dos_error.h"
#include "file/file_ops.h"
#include "file/file_ops_testing.h"
#include "file/operation_count.h"
#include "file/ownership.h"

namespace verla::file {

namespace {

constexpr int kOpKinds = static_cast<int>(Op::FreeSpace) + 1;

struct FaultState {
  std::vector<Fault> faults;
  int failAtOperation = 0;
  int failAtOperationError = 0;
  int total = 0;
  std::array<int, kOpKinds> perKind{};
  std::vector<Op> trace;
  bool tracing = false;
  std::optional<std::int64_t> freeSpace;
  std::mutex counting;  // the log scan reads blocks from several threads
};

}  // namespace

// Injected faults and operation counts, for tests (see run/process_state.h).
FaultState gFaults;

namespace {

FaultState& Faults() { return gFaults; }

// What the last operation worked on: an open file, or else the name (and,
// once known, the host path) it was given.
struct LastOperation {
  Op op = Op::Open;
  bool writing = false;
  const FileState* file = nullptr;
  std::string dosName;
  std::string hostPath;
};
LastOperation gLastOperation;
thread_local bool tQuiet = false;  // this thread's operations leave it alone

// Counts the operation, notes what it works on (an open file, by address so
// reading a line copies nothing, or a name) and tells whether a fault was
// injected for it.
int CountAndInject(Op op, bool* shortTransfer, const FileState* file, const std::string_view* dosName) {
  FaultState& s = Faults();
  const std::lock_guard<std::mutex> lock(s.counting);
  if (!tQuiet) {
    gLastOperation.op = op;
    gLastOperation.writing = op == Op::WriteText || op == Op::WriteBlock || (file == nullptr && op == Op::Create) ||
                             (file != nullptr && file->writing);
    gLastOperation.file = file;
    if (dosName != nullptr) {
      gLastOperation.dosName.assign(*dosName);
      gLastOperation.hostPath.clear();
    }
  }
  ++s.total;
  if (s.tracing) s.trace.push_back(op);
  const int n = ++s.perKind[static_cast<std::size_t>(op)];
  if (s.failAtOperation != 0 && s.total == s.failAtOperation) return s.failAtOperationError;
  for (const Fault& f : s.faults) {
    if (f.op == op && f.nth == n) {
      if (f.shortTransfer && shortTransfer != nullptr) *shortTransfer = true;
      return f.error;
    }
  }
  return kOk;
}

}  // namespace

int CountOperation(Op op, const FileState& f, bool* shortTransfer) {
  return CountAndInject(op, shortTransfer, &f, nullptr);
}
int CountOperation(Op op, std::string_view dosName) { return CountAndInject(op, nullptr, nullptr, &dosName); }

void NoteHostPath(const std::string& hostPath) {
  if (!tQuiet) gLastOperation.hostPath = ShownPath(hostPath);
}
void NoteWriting(bool writing) {
  if (!tQuiet) gLastOperation.writing = writing;
}

void Disown(const FileState& f) {
  const std::lock_guard<std::mutex> lock(Faults().counting);
  if (gLastOperation.file != &f) return;
  gLastOperation.file = nullptr;
  gLastOperation.dosName = f.dosName;
  gLastOperation.hostPath = ShownPath(f.hostPath);
}

std::optional<std::int64_t> FreeSpaceOverride() { return Faults().freeSpace; }

const char* OpName(Op op) {
  switch (op) {
    case Op::Open:
      return "open";
    case Op::Create:
      return "create";
    case Op::EndOfFile:
      return "end-of-file test";
    case Op::ReadLine:
      return "line read";
    case Op::ReadBlock:
      return "block read";
    case Op::WriteText:
      return "text write";
    case Op::WriteBlock:
      return "block write";
    case Op::Size:
      return "size";
    case Op::Stat:
      return "stat";
    case Op::Close:
      return "close";
    case Op::Erase:
      return "erase";
    case Op::FreeSpace:
      return "free space";
  }
  return "?";
}

OperationSubject LastOperationSubject() {
  OperationSubject subject;
  subject.op = gLastOperation.op;
  subject.writing = gLastOperation.writing;
  if (gLastOperation.file != nullptr) {
    subject.dosName = gLastOperation.file->dosName;
    subject.hostPath = gLastOperation.file->hostPath;
  } else {
    subject.dosName = gLastOperation.dosName;
    subject.hostPath = gLastOperation.hostPath;
  }
  return subject;
}

void ForgetLastOperation() { gLastOperation = LastOperation{}; }

QuietOperations::QuietOperations() : before_(tQuiet) { tQuiet = true; }
QuietOperations::~QuietOperations() { tQuiet = before_; }

void InjectFault(const Fault& fault) { Faults().faults.push_back(fault); }
void InjectFaultAtOperation(int nth, int error) {
  Faults().failAtOperation = nth;
  Faults().failAtOperationError = error;
}
void ClearFaults() {
  FaultState& s = Faults();
  s.faults.clear();
  s.failAtOperation = 0;
  s.failAtOperationError = 0;
  s.total = 0;
  s.perKind.fill(0);
  s.trace.clear();
}
void TraceOperations(bool on) { Faults().tracing = on; }
const std::vector<Op>& OperationTrace() { return Faults().trace; }
int OperationCount() { return Faults().total; }
int OperationCount(Op op) { return Faults().perKind[static_cast<std::size_t>(op)]; }
void SetFreeSpaceOverride(std::optional<std::int64_t> bytes) { Faults().freeSpace = bytes; }

}  // namespace verla::file
