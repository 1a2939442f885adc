#pragma once
// Inside the file layer: lines of a log that was taken away put back at the
// log's name, ahead of what the board has written there since.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace verla::file {

// Puts a log that was renamed aside back under its name. A new log started
// there meanwhile is replaced only while it is still empty; one that holds
// lines stays, and so does the renamed one beside it (the next run puts it
// back ahead of the new lines).
void RenameBack(const std::string& aside, const std::string& host);

// Reads exactly `want` bytes at `at`, fewer only at the file's end.
int ReadAt(int fd, std::int64_t at, char* data, std::size_t want, std::size_t& got);
// Whether bytes [from, to) of one file are those of another from `at` on.
int SameBytes(int a, std::int64_t from, std::int64_t to, int b, std::int64_t at, bool& same);

// Puts bytes [from, to) of a log renamed aside (open at aside) back at the
// log's name, ahead of whatever the board has written there since. A new
// file of those bytes, then of the log now under the name, takes the name in
// one step (a link while the name is free, a rename over the log
// otherwise); lines a node writes into the replaced log meanwhile are
// forwarded after them. A log that already begins with those bytes has them
// back (a run was stopped right after that step): nothing is done then, and
// alreadyBack says so.
int PutBackAhead(int aside, const struct stat& asideStat, std::int64_t from, std::int64_t to, std::string_view dosName,
                 const std::string& host, bool* alreadyBack = nullptr);

// Appends the bytes of a file set aside from `from` to its end to the log's
// end (a new log that takes the file's owner and mode when there is none).
// name is the file's path, whose record "~X" follows what is forwarded (it
// names the file after).
int AppendToLog(int aside, const struct stat& asideStat, std::int64_t from, std::string_view dosName,
                const std::string& host, std::string& name);

}  // namespace verla::file
