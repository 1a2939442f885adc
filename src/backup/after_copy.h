#pragma once
// The moment the backup's copy loop has ended, before the backup is
// committed and the log is looked at again: nothing happens there in the
// program (after_copy.cpp); the tests link their own in its place, where
// another node writes the log meanwhile.
namespace verla::backup {

void AfterCopy();

}  // namespace verla::backup
