// A file created or truncated in place, as a DOS program does: the tests
// write their fixtures and compare the program's replacements with it (the
// program itself writes every file through CreateReplacement). Built from
// the file layer's own pieces, so it is checked and counted as every
// operation is.
#include "support/create_in_place.h"

#include <fcntl.h>

#include <string>

#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_state.h"
#include "file/operation_count.h"
#include "file/ownership.h"

namespace verla::file {

int Create(File& file, std::string_view dosName) {
  if (int e = CountOperation(Op::Create, dosName)) return e;
  FileState& f = StateOf(file);
  if (dosName.empty()) return Named(f, dosName, OpenHost(f, dosName, O_WRONLY | O_CREAT | O_TRUNC, true));
  // The file is opened in the very directory whose every step was checked,
  // and not through a link that appeared after the check.
  std::string host;
  if (int e = ResolveDosPath(dosName, host)) return e;
  PinnedPlace place;
  if (int e = PinForWriting(host, true, place)) return e;
  const int e = OpenPinned(f, place.directory(), place.name(), place.shown(), O_WRONLY | O_CREAT | O_TRUNC, true);
  if (e == kOk) f.hostPath = place.shown();
  return Named(f, dosName, e);
}

}  // namespace verla::file
