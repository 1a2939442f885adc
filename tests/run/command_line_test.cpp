// How the command line is read: the options, their spellings and orders, and
// the one problem a bad command line is reported with.
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace verla::run {
namespace {

// Tables of argument lists go through ParseCommandLine, and what comes back is compared field by
// field with the row. The result carries two things, the options read and a problem text, and an
// empty problem means the line was accepted. Options are compared only for accepted rows. The
// first table covers spellings, order and values. The later ones take the flags that depend on
// another option, and the last two tests check how an error is worded and how raw bytes are made
// visible. The tests share no state, so they run in any order.
struct Case {
  const char* name;
  // The arguments without the program's name: the first element is already an option or a stray
  // word. The views point into string literals, which outlive the table.
  std::vector<std::string_view> args;
  // Rows are filled by position, so a field added or moved here shifts the values of every longer
  // row. The defaults let a row stop at the last field it sets, while a row with a problem has to
  // spell out all fields before it.
  bool batch = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> directories = {};
  // An accepted row that leaves this out also checks that the wait stays at its default.
  int waitSeconds = kDefaultWaitSeconds;
  // Empty means the line must be accepted. Otherwise it is the exact text expected, and the option
  // fields of that row are not compared.
  std::string problem = "";
};

TEST(CommandLine, OptionsTheirSpellingsAndProblems) {
  // In a group, an option that takes a value uses the rest of its argument, or the next argument
  // if nothing is left: "-bw0" is batch with a wait of 0, "-bC" takes "/srv/bbs" from the argument
  // after it. The value is taken whatever it looks like, so {"-C", "-b"} names a directory "-b"
  // and batch stays false.
  const Case cases[] = {
      {"no arguments: the interactive run", {}},
      {"batch", {"--batch"}, true},
      {"batch, short", {"-b"}, true},
      {"help", {"--help"}, false, true},
      {"help, short", {"-h"}, false, true},
      {"version", {"--version"}, false, false, true},
      {"version, short", {"-V"}, false, false, true},
      {"directory as the next argument", {"-C", "/srv/bbs"}, false, false, false, {"/srv/bbs"}},
      {"directory attached", {"-C/srv/bbs"}, false, false, false, {"/srv/bbs"}},
      {"directory, long", {"--directory", "bbs"}, false, false, false, {"bbs"}},
      {"directory, long with =", {"--directory=bbs"}, false, false, false, {"bbs"}},
      {"a directory that looks like an option", {"-C", "-b"}, false, false, false, {"-b"}},
      {"directories in their order", {"-C", "a", "-C", "b"}, false, false, false, {"a", "b"}},
      {"batch before the directory", {"-b", "-C", "/srv/bbs"}, true, false, false, {"/srv/bbs"}},
      {"batch after the directory", {"-C", "/srv/bbs", "--batch"}, true, false, false, {"/srv/bbs"}},
      {"short options grouped", {"-bC", "/srv/bbs"}, true, false, false, {"/srv/bbs"}},
      {"wait", {"-b", "--wait", "5"}, true, false, false, {}, 5},
      {"wait, attached forms", {"-bw0"}, true, false, false, {}, 0},
      {"wait with =", {"--wait=120", "-b"}, true, false, false, {}, 120},
      {"help among others", {"-b", "-h", "-C", "x"}, true, true, false, {"x"}},
      {"unknown long option", {"--frob"}, false, false, false, {}, kDefaultWaitSeconds, "unknown option '--frob'"},
      {"unknown short option", {"-x"}, false, false, false, {}, kDefaultWaitSeconds, "unknown option '-x'"},
      {"unknown option in a group", {"-bx"}, true, false, false, {}, kDefaultWaitSeconds, "unknown option '-x'"},
      {"stray argument", {"-b", "board"}, true, false, false, {}, kDefaultWaitSeconds, "unexpected argument 'board'"},
      {"a lone dash is an argument", {"-"}, false, false, false, {}, kDefaultWaitSeconds, "unexpected argument '-'"},
      {"after -- nothing is an option",
       {"--", "-b"},
       false,
       false,
       false,
       {},
       kDefaultWaitSeconds,
       "unexpected argument '-b'"},
      {"-C at the end", {"-b", "-C"}, true, false, false, {}, kDefaultWaitSeconds, "option '-C' needs a directory"},
      {"--directory at the end",
       {"--directory"},
       false,
       false,
       false,
       {},
       kDefaultWaitSeconds,
       "option '--directory' needs a directory"},
      {"a flag given a value",
       {"--batch=yes"},
       false,
       false,
       false,
       {},
       kDefaultWaitSeconds,
       "option '--batch' takes no value"},
      {"wait without a number",
       {"--wait", "soon"},
       false,
       false,
       false,
       {},
       kDefaultWaitSeconds,
       "option '--wait' needs a number of seconds, not 'soon'"},
      {"wait below zero",
       {"-w", "-1"},
       false,
       false,
       false,
       {},
       kDefaultWaitSeconds,
       "option '-w' needs a number of seconds, not '-1'"},
      {"wait with trailing text",
       {"-w", "5s"},
       false,
       false,
       false,
       {},
       kDefaultWaitSeconds,
       "option '-w' needs a number of seconds, not '5s'"},
      {"the first problem is the one told",
       {"--frob", "stray"},
       false,
       false,
       false,
       {},
       kDefaultWaitSeconds,
       "unknown option '--frob'"},
      {"control bytes are shown, not sent",
       {"\x1b[2J"},
       false,
       false,
       false,
       {},
       kDefaultWaitSeconds,
       "unexpected argument '\\x1B[2J'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    // Compared for accepted rows too, so a problem reported where none is expected fails here.
    // EXPECT rather than ASSERT lets the remaining rows run after a failure.
    EXPECT_EQ(parsed.problem, c.problem);
    if (!c.problem.empty()) continue;  // what was read before a problem does not matter
    EXPECT_EQ(parsed.options.batch, c.batch);
    // Help does not end the reading: with {"-b", "-h", "-C", "x"} the batch flag and the directory
    // behind it are still expected.
    EXPECT_EQ(parsed.options.help, c.help);
    EXPECT_EQ(parsed.options.version, c.version);
    EXPECT_EQ(parsed.options.directories, c.directories);
    EXPECT_EQ(parsed.options.waitSeconds, c.waitSeconds);
  }
}

// Unlike --rescan, --strict is accepted with or without --batch.
TEST(CommandLine, StrictIsAFlagOfEitherRun) {
  const struct {
    std::vector<std::string_view> args;
    bool strict;
    std::string problem;
  } cases[] = {
      {{"--strict"}, true, ""},
      {{"-b", "--strict", "-C", "x"}, true, ""},
      {{"--batch"}, false, ""},
      {{"--strict=no"}, false, "option '--strict' takes no value"},
  };
  for (const auto& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.problem, c.problem) << c.args.size();
    if (c.problem.empty()) {
      EXPECT_EQ(parsed.options.strict, c.strict) << c.args.size();
    }
  }
}

TEST(CommandLine, RescanIsAFlagOfABatchRun) {
  // A value is refused even when --batch is there, and --batch alone leaves rescan off.
  const struct {
    std::vector<std::string_view> args;
    bool rescan;
    std::string problem;
  } cases[] = {
      {{"-b", "--rescan"}, true, ""},
      {{"--batch"}, false, ""},
      {{"--rescan"}, false, "option '--rescan' needs --batch"},
      {{"-b", "--rescan=1"}, false, "option '--rescan' takes no value"},
  };
  for (const auto& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.problem, c.problem) << c.args.size();
    if (c.problem.empty()) {
      EXPECT_EQ(parsed.options.rescan, c.rescan) << c.args.size();
    }
  }
}

// Leaving the backup out and printing only what is unusual belong to an
// unattended run; the interactive run has neither.
TEST(CommandLine, NoBackupAndQuietBelongToABatchRun) {
  // Whether --batch is missing can be told only once the whole line is read, since {"--quiet",
  // "--batch"} is accepted. The problem names the long spelling even when "-q" was typed, whereas
  // a bad value for "-w" is reported under the spelling used.
  const struct {
    std::vector<std::string_view> args;
    bool noBackup, quiet;
    std::string problem;
  } cases[] = {
      {{"-b", "--no-backup"}, true, false, ""},
      {{"--quiet", "--batch"}, false, true, ""},
      {{"-bq"}, false, true, ""},
      {{"-qbC", "x", "--no-backup"}, true, true, ""},
      {{"-b"}, false, false, ""},
      {{"--no-backup"}, false, false, "option '--no-backup' needs --batch"},
      {{"-q", "-C", "x"}, false, false, "option '--quiet' needs --batch"},
      {{"-q", "--json", "x"}, false, false, "option '--quiet' needs --batch"},
      {{"-b", "--no-backup=yes"}, false, false, "option '--no-backup' takes no value"},
      {{"-b", "--quiet=1"}, false, false, "option '--quiet' takes no value"},
  };
  for (const auto& c : cases) {
    std::string shown;
    // These rows have no name, so the joined arguments identify the row in a failure message.
    for (const std::string_view a : c.args) shown += std::string(a) + " ";
    SCOPED_TRACE(shown);
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.problem, c.problem);
    if (!c.problem.empty()) continue;
    EXPECT_EQ(parsed.options.noBackup, c.noBackup);
    EXPECT_EQ(parsed.options.quiet, c.quiet);
  }
}

TEST(CommandLine, StatisticsFilesBelongToABatchRun) {
  using Name = std::optional<std::string>;
  // As with --quiet, --batch may come last. --history needs at least one of the two files, and "-"
  // stands for standard output, which only one of them may take.
  const struct {
    std::vector<std::string_view> args;
    // An empty optional means that no such file was asked for, which differs from a file with an
    // empty name.
    Name json, page;
    bool history;
    std::string problem;
  } cases[] = {
      {{"-b", "--json", "s.json"}, "s.json", {}, false, ""},
      {{"-b", "--json=-", "--html", "www/index.html", "--history"}, "-", "www/index.html", true, ""},
      {{"--html", "-", "--batch"}, {}, "-", false, ""},
      {{"--json", "s.json"}, {}, {}, false, "option '--json' needs --batch"},
      {{"--html=x"}, {}, {}, false, "option '--html' needs --batch"},
      {{"-b", "--history"}, {}, {}, false, "option '--history' needs --json or --html"},
      {{"-b", "--json", "-", "--html", "-"},
       {},
       {},
       false,
       "options '--json' and '--html' cannot both write to standard output"},
      {{"-b", "--json"}, {}, {}, false, "option '--json' needs a file name"},
      {{"-b", "--history=yes", "--json", "x"}, {}, {}, false, "option '--history' takes no value"},
  };
  for (const auto& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.problem, c.problem) << c.args[1];
    if (c.problem.empty()) {
      EXPECT_EQ(parsed.options.jsonFile, c.json);
      EXPECT_EQ(parsed.options.pageFile, c.page);
      EXPECT_EQ(parsed.options.history, c.history);
    }
  }
}

TEST(CommandLine, UsageErrorPointsAtHelp) {
  // The problem text goes in unchanged between the program's name and the hint, and the line
  // carries no newline of its own.
  EXPECT_EQ(UsageErrorLine("unknown option '-x'"), "verla: unknown option '-x'; try 'verla --help'");
}

TEST(CommandLine, PrintableKeepsTextAndEscapesEveryOtherByte) {
  EXPECT_EQ(Printable("/srv/bbs 1"), "/srv/bbs 1");
  // The length 7 is given because a view made from the bare literal would end at the NUL, after
  // "a". Each escaped byte becomes \x and two upper-case digits; bytes from 0x80 up must be taken
  // as unsigned, so that 0x9b gives \x9B and not a sign-extended number.
  EXPECT_EQ(Printable(std::string_view("a\0b\x7f\x9b\xff\n", 7)), "a\\x00b\\x7F\\x9B\\xFF\\x0A");
}

}  // namespace
}  // namespace verla::run
