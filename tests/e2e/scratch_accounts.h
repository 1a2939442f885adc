#pragma once
// Users and groups a test makes for itself (useradd, groupadd) and removes
// again when it ends, however it ends: ownership rules can only be shown
// with real accounts. Names are unique to the test process. Needs root:
// VERLA_REQUIRE_ROOT skips a test that runs as anyone else, saying why.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/tmux_harness.h"

#define VERLA_REQUIRE_ROOT()                                                                       \
  do {                                                                                             \
    if (geteuid() != 0) GTEST_SKIP() << "real users and groups are made with useradd: needs root"; \
  } while (0)

namespace verla::e2e {

// A unique account name: "vt", the process id, a letter for each made.
inline std::string ScratchAccountName() {
  static int serial = 0;
  std::string name = "vt" + std::to_string(getpid());
  for (int n = serial++;; n /= 26) {
    name += static_cast<char>('a' + n % 26);
    if (n < 26) break;
  }
  return name;
}

class ScratchGroup {
 public:
  ScratchGroup() : name_(ScratchAccountName() + "g") {
    ok_ = detail::RunCommand({"groupadd", name_}).status == 0;
    const group* gr = ok_ ? getgrnam(name_.c_str()) : nullptr;
    ok_ = gr != nullptr;
    if (ok_) gid_ = gr->gr_gid;
  }
  ~ScratchGroup() {
    if (ok_) (void)detail::RunCommand({"groupdel", name_});  // a leftover group is only a name
  }
  ScratchGroup(const ScratchGroup&) = delete;
  ScratchGroup& operator=(const ScratchGroup&) = delete;
  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }
  gid_t gid() const { return gid_; }

 private:
  std::string name_;
  bool ok_ = false;
  gid_t gid_ = 0;
};

// A user with a group of its own name, no home and no login shell,
// optionally a member of further groups.
class ScratchUser {
 public:
  explicit ScratchUser(const std::vector<std::string>& groups = {}) : name_(ScratchAccountName()) {
    std::vector<std::string> command = {"useradd", "-M", "-U", "-s", "/usr/sbin/nologin"};
    if (!groups.empty()) {
      std::string list;
      for (const std::string& g : groups) list += (list.empty() ? "" : ",") + g;
      command.insert(command.end(), {"-G", list});
    }
    command.push_back(name_);
    ok_ = detail::RunCommand(command).status == 0;
    const passwd* pw = ok_ ? getpwnam(name_.c_str()) : nullptr;
    ok_ = pw != nullptr;
    if (ok_) {
      uid_ = pw->pw_uid;
      gid_ = pw->pw_gid;
    }
  }
  ~ScratchUser() {
    if (ok_) (void)detail::RunCommand({"userdel", name_});  // its own group goes with it
  }
  ScratchUser(const ScratchUser&) = delete;
  ScratchUser& operator=(const ScratchUser&) = delete;
  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }

 private:
  std::string name_;
  bool ok_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// Gives a tree to a user and group, links included (not followed).
inline bool GiveTree(const std::filesystem::path& top, uid_t uid, gid_t gid) {
  return detail::RunCommand({"chown", "-hR", std::to_string(uid) + ":" + std::to_string(gid), top.string()}).status ==
         0;
}

}  // namespace verla::e2e
