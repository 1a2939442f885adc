#pragma once
// Inside the file layer: every operation is counted here, and a fault a test
// injected for it is returned (0 for none). Safe from several threads.
#include "file/file_ops.h"

namespace verla::file {
// f is the file the operation works on, for the line that tells what failed.
int CountOperation(Op op, const File& f, bool* shortTransfer = nullptr);
}  // namespace verla::file
