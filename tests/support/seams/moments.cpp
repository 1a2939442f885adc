// The moments where the tests act as another node would (moments.h).
#include "support/seams/moments.h"

#include "backup/after_copy.h"
#include "file/writer_watch.h"

namespace verla::file {

namespace {
std::function<void()> gPauseHook;
}  // namespace

void SetPauseHook(std::function<void()> hook) { gPauseHook = std::move(hook); }
void BeforePause() {
  if (gPauseHook) gPauseHook();
}

}  // namespace verla::file

namespace verla::backup {

namespace {
std::function<void()> gAfterCopyHook;
}  // namespace

void SetAfterCopyHook(std::function<void()> hook) { gAfterCopyHook = std::move(hook); }
void AfterCopy() {
  if (gAfterCopyHook) gAfterCopyHook();
}

}  // namespace verla::backup
