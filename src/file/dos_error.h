#pragma once
// Error numbers the program reports, as a DOS program would, and the one
// table that maps the host's errno values onto them.
namespace verla::file {

inline constexpr int kOk = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kDiskReadError = 100;   // a read delivered fewer bytes than asked
inline constexpr int kDiskWriteError = 101;  // a write stored fewer bytes than asked
inline constexpr int kFileNotOpen = 103;

// What a failed operation's errno means as an error number. ENOENT is
// reported as "file not found" here; operations that can tell a missing
// directory from a missing file turn it into "path not found" themselves.
[[nodiscard]] int DosErrorFromErrno(int host_errno, bool writing = false);

// What an error number means, in a few plain words ("file not found").
const char* ErrorMeaning(int error);

}  // namespace verla::file
