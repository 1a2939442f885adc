// The file layer's check before each operation, as the tests link it in
// place of the program's (file/operation_check.cpp): every operation is
// noted as in the program, counted, and failed when a test asked for it.
#include "support/seams/fault_injection.h"

#include <signal.h>

#include <array>
#include <mutex>

#include "file/dos_error.h"
#include "file/operation_count.h"

namespace verla::file {

namespace {

// Holds as long as FreeSpace is the last kind of Op: one added behind it would index past perKind.
constexpr int kOpKinds = static_cast<int>(Op::FreeSpace) + 1;

struct FaultState {
  std::vector<Fault> faults;
  int failAtOperation = 0;
  int failAtOperationError = 0;
  int killAtOperation = 0;
  int total = 0;
  std::array<int, kOpKinds> perKind{};
  std::vector<Op> trace;
  bool tracing = false;
  std::optional<std::int64_t> freeSpace;
  std::mutex counting;  // the log scan reads blocks from several threads
};

FaultState gFaults;

int Inject(Op op, bool* shortTransfer) {
  FaultState& s = gFaults;
  // Held over both counting and matching, so that two threads cannot take the same number.
  const std::lock_guard<std::mutex> lock(s.counting);
  ++s.total;
  if (s.tracing) s.trace.push_back(op);
  // Raised before it is compared, so the first operation of a kind is number 1, as Fault::nth
  // counts.
  const int n = ++s.perKind[static_cast<std::size_t>(op)];
  if (s.killAtOperation != 0 && s.total == s.killAtOperation) (void)raise(SIGKILL);  // does not return
  if (s.failAtOperation != 0 && s.total == s.failAtOperation) return s.failAtOperationError;
  // The first fault added for this kind and number wins. With {Op::ReadBlock, 3, 0, true} the
  // third block read returns error 0 with *shortTransfer set, so the caller has to look at both.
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
  // Noted before the check, so an operation that is made to fail has been noted too.
  NoteOperation(op, f);
  return Inject(op, shortTransfer);
}

int CountOperation(Op op, std::string_view dosName) {
  NoteOperation(op, dosName);
  return Inject(op, nullptr);
}

std::optional<std::int64_t> FreeSpaceOverride() { return gFaults.freeSpace; }

void InjectFault(const Fault& fault) { gFaults.faults.push_back(fault); }
// The number is compared for equality with the running total, so one already passed does not fire;
// 0 turns the fault off.
void InjectFaultAtOperation(int nth, int error) {
  gFaults.failAtOperation = nth;
  gFaults.failAtOperationError = error;
}
void KillAtOperation(int nth) { gFaults.killAtOperation = nth; }
// Tracing and the free-space override stay as they are; each has its own setter. No lock is taken,
// so no other thread may be doing file operations meanwhile.
void ClearFaults() {
  FaultState& s = gFaults;
  s.killAtOperation = 0;
  s.faults.clear();
  s.failAtOperation = 0;
  s.failAtOperationError = 0;
  s.total = 0;
  s.perKind.fill(0);
  s.trace.clear();
}
void TraceOperations(bool on) { gFaults.tracing = on; }
// The live list, not a copy: later traced operations add to it and ClearFaults empties it.
const std::vector<Op>& OperationTrace() { return gFaults.trace; }
int OperationCount() { return gFaults.total; }
int OperationCount(Op op) { return gFaults.perKind[static_cast<std::size_t>(op)]; }
void SetFreeSpaceOverride(std::optional<std::int64_t> bytes) { gFaults.freeSpace = bytes; }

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

}  // namespace verla::file
