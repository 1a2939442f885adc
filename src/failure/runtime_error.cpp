#include "failure/runtime_error.h"

#include <cstdio>

#include "common/printable.h"
#include "console/console.h"
#include "file/dos_error.h"
#include "file/dos_path.h"
#include "stop/stop.h"

namespace verla {

std::string RuntimeErrorLine(int error, Location where) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", error, static_cast<unsigned>(where.segment),
                static_cast<unsigned>(where.offset));
  return line;
}

namespace {

// A relative host path is shown from the current directory ("./C:/WC30").
std::string ShownHostPath(const std::string& host) {
  if (host.empty() || host.front() == '/' || host.starts_with("./") || host.starts_with("../")) return host;
  if (host == "." || host == "..") return host;
  return "./" + host;
}

}  // namespace

std::string FailureDescription(int error, Location where, const file::OperationSubject& subject) {
  std::string line = "verla: cannot ";
  line += where.doing[0] != '\0' ? where.doing : "do a file operation";
  if (!subject.dosName.empty()) {
    const std::string host = subject.hostPath.empty() ? file::HostFormOf(subject.dosName) : subject.hostPath;
    line += " " + Printable(subject.dosName) + " (" + Printable(ShownHostPath(host)) + ")";
  } else if (!subject.hostPath.empty() && subject.hostPath.front() != '<') {
    // A drive given by no name: the current directory.
    line += " (" + Printable(ShownHostPath(subject.hostPath)) + ")";
  } else {
    // An empty name is a standard stream.
    line += subject.writing ? " on standard output" : " from standard input";
  }
  line += ": ";
  line += file::ErrorMeaning(error);
  if ((error == file::kFileNotFound || error == file::kPathNotFound) && !subject.dosName.empty()) {
    const std::string missing = file::MissingPartOf(subject.dosName);
    if (!missing.empty()) line += "; " + Printable(missing);
  }
  return line;
}

namespace {

[[noreturn]] void Fail(int error, Location where, const file::OperationSubject& subject) {
  const std::string line = RuntimeErrorLine(error, where);
  stop::SetClosingLine(FailureDescription(error, where, subject));
  auto& screen = console::TheScreen();
  console::PutText(screen, line);
  console::NewLine(screen);
  if (auto* backend = console::CurrentBackend()) backend->ScreenChanged(screen);
  // On the terminal the grid shows the line; where the screen cannot show it
  // the backend writes it out as well.
  console::WriteFailureLine(line);
  stop::StopRun(error);
}

}  // namespace

void RuntimeError(int error, Location where) { Fail(error, where, file::LastOperationSubject()); }

void RuntimeError(int error, Location where, std::string_view dosName) {
  file::OperationSubject subject;
  subject.dosName.assign(dosName);
  Fail(error, where, subject);
}

}  // namespace verla
