#include "run/board_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/printable.h"
#include "file/dos_error.h"

namespace verla::run {

namespace {

BoardUserSwitch Refused(int error, const std::string& why) {
  BoardUserSwitch result;
  result.error = error;
  result.problem = "verla: " + why;
  return result;
}

std::string SystemReason(int err) { return std::strerror(err); }

}  // namespace

BoardUserSwitch WorkAsBoardUser() {
  if (geteuid() != 0) return {};
  struct stat board;
  if (stat(".", &board) != 0) {
    const int err = errno;
    return Refused(file::DosErrorFromErrno(err), "cannot look at the board directory: " + SystemReason(err));
  }
  if (board.st_uid == 0) return {};  // root's own board runs as root
  const std::string uidText = std::to_string(board.st_uid);
  errno = 0;
  const passwd* pw = getpwuid(board.st_uid);
  if (pw == nullptr) {
    // Without the user's entry its groups are not known, and guessing them
    // could leave the run with more than the user has.
    return Refused(file::kAccessDenied, "the board directory belongs to user id " + uidText +
                                            ", who is not in the user database: a run by root does not know "
                                            "which groups to work with; run verla as that user");
  }
  const std::string name = pw->pw_name;
  const gid_t group = pw->pw_gid;
  const std::string who = "the board's user " + Printable(name);
  if (initgroups(name.c_str(), group) != 0) {
    const int err = errno;
    return Refused(file::kAccessDenied, "cannot take the groups of " + who + ": " + SystemReason(err));
  }
  if (setgid(group) != 0) {
    const int err = errno;
    return Refused(file::kAccessDenied, "cannot take the group of " + who + ": " + SystemReason(err));
  }
  if (setuid(board.st_uid) != 0) {
    const int err = errno;
    return Refused(file::kAccessDenied, "cannot work as " + who + ": " + SystemReason(err));
  }
  // The switch holds only when no way back is left: every user and group id
  // is the user's, and root cannot be taken again.
  uid_t ruid, euid, suid;
  gid_t rgid, egid, sgid;
  if (getresuid(&ruid, &euid, &suid) != 0 || getresgid(&rgid, &egid, &sgid) != 0 || ruid != board.st_uid ||
      euid != board.st_uid || suid != board.st_uid || rgid != group || egid != group || sgid != group ||
      setuid(0) == 0) {
    return Refused(file::kAccessDenied, "the switch to " + who + " did not hold; nothing of the board was read");
  }
  BoardUserSwitch result;
  result.switched = true;
  result.userName = name;
  return result;
}

}  // namespace verla::run
