#pragma once
// Inside the file layer: how host errors and names become what a DOS
// program sees, shared by the layer's files.
#include <string>

namespace verla::file {

// A missing file is "file not found" when its directory exists and "path
// not found" when it does not.
int MissingError(const std::string& hostPath);
// The DOS number for an open's errno.
int OpenError(int hostErrno, const std::string& hostPath);
// DOS's read-only attribute: a file with no write permission bit at all is
// refused for writing and deleting, whoever runs the program (root included).
bool ReadOnlyFile(const std::string& hostPath);
// The same of the entry name of the directory dir.
bool ReadOnlyFileAt(int dir, const std::string& name);

// The directory a host path names its file in ("." for a bare name), and
// the file's own name.
std::string DirectoryOf(const std::string& path);
std::string BaseOf(const std::string& path);

}  // namespace verla::file
