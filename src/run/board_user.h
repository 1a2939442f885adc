#pragma once
// Who a run works as. A run started by root on a board directory that
// belongs to another user works as that user, with that user's groups, from
// before it reads anything of the board: what the board's files name (an
// absolute path in VERLA.SYS, a link in its folders) can then reach only
// what the board's own user could reach, and every file the run creates is
// that user's, as the board user's own nightly run expects to find it. The
// switch is made once and for good, as cron and mail delivery make it: root
// is not kept back to return to. A board directory of root's own runs as
// root; a run by any other user runs as that user.
#include <string>

namespace verla::run {

// What came of the switch: 0 with `switched` and `userName` set when the run
// now works as another user; otherwise the exit code and the line for
// standard error that says why the run cannot go on.
struct BoardUserSwitch {
  int error = 0;
  bool switched = false;
  std::string userName;
  std::string problem;
};

// Takes the board directory's owner (the current directory, once -C has
// been followed) when the run's user is root.
BoardUserSwitch WorkAsBoardUser();

}  // namespace verla::run
