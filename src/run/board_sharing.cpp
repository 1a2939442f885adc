/*
 * Decides who may use a board from the owner, group and mode bits of its directory.
 * SharedWithGroup is the test that the permission, the lock file's mode and the message build on.
 * Membership is asked in two ways: this process's from its own credentials, another user's from
 * the user and group database.
 */
#include "run/board_sharing.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "common/printable.h"

namespace verla::run {

namespace {

// The most groups of one user looked at (NGROUPS_MAX on Linux).
constexpr int kMostGroups = 65536;

std::string UserName(uid_t uid) {
  const passwd* pw = getpwuid(uid);
  return pw != nullptr ? Printable(pw->pw_name) : "user id " + std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* gr = getgrgid(gid);
  return gr != nullptr ? Printable(gr->gr_name) : "group id " + std::to_string(gid);
}

// Whether this process has the group gid among its own.
bool ProcessInGroup(gid_t gid) {
  // Tested on its own because getgroups need not list the effective group.
  if (getegid() == gid) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

}  // namespace

bool SharedWithGroup(const struct stat& board) {
  // Both bits are needed: mode 2775 passes, 0775 and 2755 do not.
  return (board.st_mode & S_ISGID) != 0 && (board.st_mode & S_IWGRP) != 0;
}

bool UserInGroup(uid_t uid, gid_t gid) {
  const passwd* pw = getpwuid(uid);
  if (pw == nullptr) return false;
  if (pw->pw_gid == gid) return true;
  // Copied because a later lookup may overwrite the static record that getpwuid returns.
  const std::string name = pw->pw_name;
  const gid_t primary = pw->pw_gid;
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  // When 64 entries are too few, the call fails and sets count to the number needed, say 100, for
  // the second try.
  if (getgrouplist(name.c_str(), primary, groups.data(), &count) < 0) {
    if (count <= 0 || count > kMostGroups) return false;
    groups.resize(static_cast<std::size_t>(count));
    if (getgrouplist(name.c_str(), primary, groups.data(), &count) < 0) return false;
  }
  // The search stops at count: the unused entries are zero and would pass for group 0.
  return std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

bool MayRunOnBoard(const struct stat& board) {
  const uid_t me = geteuid();
  if (me == 0 || me == board.st_uid) return true;
  return SharedWithGroup(board) && ProcessInGroup(board.st_gid);
}

bool TrustedLockOwner(const struct stat& board, uid_t owner) {
  if (owner == 0 || owner == board.st_uid || owner == geteuid()) return true;
  return SharedWithGroup(board) && UserInGroup(owner, board.st_gid);
}

mode_t LockFileMode(const struct stat& board) { return SharedWithGroup(board) ? 0660 : 0600; }

std::string WhoMayRun(const struct stat& board) {
  const std::string owner = UserName(board.st_uid);
  if (SharedWithGroup(board))
    return "only " + owner + " (the owner of the board directory), members of its group " + GroupName(board.st_gid) +
           " and root may run verla on this board";
  return "only " + owner +
         " (the owner of the board directory) and root may run verla on this board; a board directory that is "
         "group-writable and set-group-id (chmod 2775) lets the members of its group run too";
}

}  // namespace verla::run
