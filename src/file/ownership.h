#pragma once
// Inside the file layer: which symbolic links a write may follow, and where
// a replacement of a name is written.
#include <sys/stat.h>

#include <string>

namespace verla::file {

// Where a replacement for hostPath is written: the file a symbolic link
// points to, so the link itself stays. 0, 5 for a link of another user, or
// 3 for a chain of links that does not end.
int ReplacementTarget(const std::string& hostPath, std::string& target);

// Gives the new file open at fd what the file it replaces had: its owner
// and group where this process may set them, and its permission bits. When
// the owner cannot be kept, the set-user-id and set-group-id bits are not
// given: they would run with the rights of whoever the new file belongs to.
// 0, or the error of a change of mode that failed.
int TakeOwnerAndMode(int fd, const struct stat& original);
// A file that replaces nothing: 0666 less the process's umask.
int TakeNewFileMode(int fd);

}  // namespace verla::file
