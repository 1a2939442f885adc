#pragma once
// Who may run on a board. The board's user (the owner of the board
// directory) and root always may. A board directory that is group-writable
// and set-group-id (chmod 2775, owner bbs, group sysop) is shared with its
// group: every member may run there too, and the lock file is made for the
// group (mode 0660, the directory's group) so that each member's run can
// take it. Any other board is its user's alone (lock file mode 0600).
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace verla::run {

// Whether the board directory `board` is shared with its group.
bool SharedWithGroup(const struct stat& board);

// Whether the user `uid` belongs to the group `gid` (as its own group or as
// a member), by the user and group database.
bool UserInGroup(uid_t uid, gid_t gid);

// Whether this process may run on the board: root, the board's user, or on
// a shared board a member of its group (by the process's own groups).
bool MayRunOnBoard(const struct stat& board);

// Whether a lock file owned by `owner` is one a run on the board could have
// made: the board's user's, root's, this process's, or on a shared board a
// member's of the board's group.
bool TrustedLockOwner(const struct stat& board, uid_t owner);

// The mode the lock file is made with: 0660 on a shared board, else 0600.
mode_t LockFileMode(const struct stat& board);

// The sentence that says who may run on the board, for the line of a run
// that may not: "only bbs (the owner of the board directory), members of its
// group sysop and root may run verla on this board".
std::string WhoMayRun(const struct stat& board);

}  // namespace verla::run
