// The program's moment before each pause while the log's deletion watches
// it: nothing happens there. The tests link their own in place of this file
// (top CMakeLists.txt: VERLA_REPLACED_BY_TESTS).
#include "file/writer_watch.h"

namespace verla::file {

void BeforePause() {}

}  // namespace verla::file
