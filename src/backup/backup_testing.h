#pragma once
// Test seam of the backup: a hook called once the copy loop has ended, before
// the backup is committed and the log is looked at again (another node may
// write the log meanwhile).
#include <functional>

namespace verla::backup {

void SetAfterCopyHook(std::function<void()> hook);

}  // namespace verla::backup
