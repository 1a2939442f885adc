#pragma once
// The moments where the tests act as another node would, as they link them
// (moments.cpp, in place of the program's file/before_pause.cpp and
// backup/after_copy.cpp, which do nothing).
#include <functional>

namespace verla::file {

// Called before each millisecond pause while the log's deletion watches it.
void SetPauseHook(std::function<void()> hook);

}  // namespace verla::file

namespace verla::backup {

// Called once the copy loop has ended, before the backup is committed and
// the log is looked at again.
void SetAfterCopyHook(std::function<void()> hook);

}  // namespace verla::backup
