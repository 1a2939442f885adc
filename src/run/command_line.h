#pragma once
// The command line. With no arguments the program runs interactively, as it
// always has; options add an unattended run and a board directory.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/printable.h"

namespace verla::run {

// Exit code of a command line that cannot be understood (EX_USAGE of
// sysexits.h, apart from the DOS error numbers).
inline constexpr int kUsageExit = 64;
// Exit code of an unattended run that gave up waiting for another run on the
// same board (EX_TEMPFAIL: try again later).
inline constexpr int kBusyExit = 75;
// Exit code of a run whose backup was refused for lack of space, with
// --strict (EX_CANTCREAT: the backup file could not be made).
inline constexpr int kRefusedBackupExit = 73;
// Exit code of a run whose board file (VERLA.CFG) has a mistake
// (EX_CONFIG of sysexits.h).
inline constexpr int kConfigErrorExit = 78;
// How long an unattended run waits for another run on its board, by default.
inline constexpr int kDefaultWaitSeconds = 60;

struct Options {
  bool batch = false;
  bool help = false;
  bool version = false;
  bool strict = false;  // a refused backup ends with kRefusedBackupExit, not 0
  // With --batch: every stage but the backup step (--no-backup), and only
  // the warnings and failures printed (-q, --quiet).
  bool noBackup = false;
  bool quiet = false;
  // Board directories to change to, in the order given (each relative to the
  // one before, as with make -C and git -C).
  std::vector<std::string> directories;
  int waitSeconds = kDefaultWaitSeconds;
  // With --batch: the statistics as JSON and as a web page ("-": standard
  // output), and the history of the backups in both.
  std::optional<std::string> jsonFile;
  std::optional<std::string> pageFile;
  bool history = false;
  // With --batch: the log read from its first byte, whatever checkpoint the
  // last run kept.
  bool rescan = false;
};

struct ParsedCommandLine {
  Options options;
  // Empty when the command line is sound; otherwise what is wrong with it,
  // e.g. "unknown option '--frob'".
  std::string problem;
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);

// The one line a usage error prints on standard error.
std::string UsageErrorLine(std::string_view problem);

// The texts of --help and --version, each ending in a line feed.
std::string HelpText();
std::string VersionText();

// An argument as a message may show it (see common/printable.h).
using verla::Printable;

}  // namespace verla::run
