#pragma once
// The tests' check of the file layer's operations (fault_injection.cpp,
// linked in place of the program's file/operation_check.cpp): make the Nth
// operation of a kind (or of any kind) fail, cut block transfers short,
// kill the process at the Nth operation, trace the operations, fix the free
// space every drive reports.
#include <cstdint>
#include <optional>
#include <vector>

#include "file/file_ops.h"

namespace verla::file {

// What an operation is called, for the tests' messages.
const char* OpName(Op op);

struct Fault {
  Op op;
  int nth;                     // the nth operation of this kind since ClearFaults, from 1
  int error;                   // error number to report (0 with shortTransfer: no error)
  bool shortTransfer = false;  // block read/write: move only half the bytes
};
void InjectFault(const Fault& fault);
// The nth file operation of any kind since ClearFaults fails with error.
void InjectFaultAtOperation(int nth, int error);
// The process kills itself (SIGKILL) as the nth file operation of any kind
// since ClearFaults is about to start: a run stopped at that very moment.
// For a child process of a test.
void KillAtOperation(int nth);
void ClearFaults();
[[nodiscard]] int OperationCount();
[[nodiscard]] int OperationCount(Op op);
// The kinds of the operations since ClearFaults, in order, while tracing
// is on (it is off unless a test turns it on).
void TraceOperations(bool on);
const std::vector<Op>& OperationTrace();
// Free bytes reported for every existing drive, instead of the real figure.
void SetFreeSpaceOverride(std::optional<std::int64_t> bytes);

}  // namespace verla::file
