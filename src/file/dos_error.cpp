/*
 * Turns a failed system call's errno into a DOS error number through a fixed table, and such a
 * number into words for a message.
 */
#include "file/dos_error.h"

#include <cerrno>

namespace verla::file {

namespace {
struct Mapping {
  int host;
  int dos;
};

// Each errno the program can meet, with its DOS meaning.
constexpr Mapping kTable[] = {
    {ENOENT, kFileNotFound},   {ENOTDIR, kPathNotFound},  {ENAMETOOLONG, kPathNotFound}, {ELOOP, kPathNotFound},
    {ENXIO, kPathNotFound},    {ENODEV, kPathNotFound},   {EMFILE, kTooManyOpenFiles},   {ENFILE, kTooManyOpenFiles},
    {EACCES, kAccessDenied},   {EPERM, kAccessDenied},    {EROFS, kAccessDenied},        {EISDIR, kAccessDenied},
    {ETXTBSY, kAccessDenied},  {EEXIST, kAccessDenied},   {EBUSY, kAccessDenied},        {EBADF, kInvalidHandle},
    {ENOSPC, kDiskWriteError}, {EDQUOT, kDiskWriteError}, {EFBIG, kDiskWriteError},
};
}  // namespace

// The writing flag counts only for an errno the table lacks: EIO gives 101 when writing and 100
// otherwise, while ENOSPC gives 101 either way. Zero is not in the table either, so it too comes
// back as a failure, never as kOk.
int DosErrorFromErrno(int host_errno, bool writing) {
  for (const Mapping& m : kTable)
    if (m.host == host_errno) return m.dos;
  // Anything else (EIO and the like) is a failed transfer.
  return writing ? kDiskWriteError : kDiskReadError;
}

// Returns string literals, so the caller frees nothing and may keep the pointer.
const char* ErrorMeaning(int error) {
  switch (error) {
    case kFileNotFound:
      return "file not found";
    case kPathNotFound:
      return "path not found";
    case kTooManyOpenFiles:
      return "too many open files";
    case kAccessDenied:
      return "access denied";
    case kInvalidHandle:
      return "invalid file handle";
    case kDiskReadError:
      return "a read delivered fewer bytes than asked (disk read error)";
    case kDiskWriteError:
      return "a write stored fewer bytes than asked (disk full or write error)";
    case kFileNotOpen:
      return "file not open";
    // Also reached by kOk, which has no case of its own.
    default:
      return "unknown error";
  }
}

}  // namespace verla::file
