#pragma once
// Inside the file layer: the names of the files a run makes beside the ones
// it works on (a replacement's temporary, a log renamed aside), which carry
// the run's identity; the sweep of those of runs that were killed; the
// temporaries still pending, for every way out of the run.
#include <string>
#include <string_view>

namespace verla::file {

inline constexpr const char* kTempMark = ".verla-";
inline constexpr const char* kLogAsideMark = ".verla-log-";

// A template for mkostemp beside target: its directory, then a dot, its
// name, the mark, this process's identity and XXXXXX.
std::string NameBeside(const std::string& target, const char* mark);

// mkostemp(path, O_CLOEXEC) for a template beside a file of the directory
// held open as dir (path names it through that directory): the file is made
// by its own name relative to dir, so nothing is looked up by path again.
// The XXXXXX at path's end are filled in; the new file's descriptor, or -1
// with errno set as mkostemp sets it.
int MakeTemporaryAt(int dir, std::string& path);

bool AllDigits(std::string_view s);

// Whether the process of this id and start time (as a name beside a file
// carries them) has ended.
bool ProcessGone(long pid, const std::string& start);

// Removes from dir the temporaries of runs no longer running: dir named,
// or open (a pinned directory; O_PATH will do).
void RemoveStaleIn(const std::string& dir);
void RemoveStaleIn(int dir);

// A replacement's temporary file while it is written, so that a stop by a
// signal removes it too.
void RememberTemporary(const std::string& path);
void ForgetTemporary(const std::string& path);

}  // namespace verla::file
