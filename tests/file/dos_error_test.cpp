/*
 * Checks, row by row, that a host errno and the direction of the transfer together give the
 * expected DOS error number.
 */
#include "file/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace verla::file {
namespace {

TEST(DosErrorFromErrno, MapsHostErrorsToDosNumbers) {
  struct Case {
    int host;
    bool writing;
    int dos;
  };
  // EIO is listed twice because the direction decides its number: 100 when reading, 101 when
  // writing.
  const Case cases[] = {
      {ENOENT, false, 2}, {ENOTDIR, false, 3}, {ENAMETOOLONG, false, 3}, {EMFILE, false, 4},
      {ENFILE, false, 4}, {EACCES, false, 5},  {EPERM, false, 5},        {EROFS, true, 5},
      {EISDIR, false, 5}, {ENOSPC, true, 101}, {EDQUOT, true, 101},      {EFBIG, true, 101},
      {EIO, false, 100},  {EIO, true, 101},    {EBADF, false, 6},        {EPIPE, true, 101},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DosErrorFromErrno(c.host, c.writing), c.dos) << "errno " << c.host << (c.writing ? " writing" : "");
}

}  // namespace
}  // namespace verla::file
