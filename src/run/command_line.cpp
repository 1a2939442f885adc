/*
 * Turns the arguments into Options or into the first problem found, and holds the usage, help and
 * version texts. Parser::Run walks the list and gives each argument to Long or Short, which may
 * take the following one as a value through TakeValue. A failure ends the walk. Rules about
 * options that need one another are checked after the last argument, so the order in which they
 * are given does not matter.
 */
#include "run/command_line.h"

#include <charconv>
#include <cstdio>

namespace verla::run {

namespace {

// Refers to the caller's vector without copying it, so a Parser must not outlive the arguments.
// ParseCommandLine fills it by position, which ties that call to the order of the first three
// members.
struct Parser {
  const std::vector<std::string_view>& args;
  // Index of the first argument not yet taken. Run and TakeValue both advance it, and so a value
  // is not read again as an option.
  std::size_t next = 0;
  ParsedCommandLine result;

  // Returns false so that a caller can report and give up in one statement. The first problem is
  // the one kept.
  bool Fail(std::string problem) {
    if (result.problem.empty()) result.problem = std::move(problem);
    return false;
  }

  static std::string Quoted(std::string_view text) { return "'" + Printable(text) + "'"; }

  bool TakeWait(std::string_view option, std::string_view value) {
    int seconds = 0;
    const char* end = value.data() + value.size();
    // from_chars skips no blanks and takes no plus sign, and ptr must reach the end: "10s" and "
    // 10" fail, as does 99999999999, which does not fit an int. "-5" parses and is refused by the
    // sign test, while 0 is accepted.
    const auto [ptr, ec] = std::from_chars(value.data(), end, seconds);
    if (value.empty() || ec != std::errc{} || ptr != end || seconds < 0)
      return Fail("option " + Quoted(option) + " needs a number of seconds, not " + Quoted(value));
    result.options.waitSeconds = seconds;
    return true;
  }

  // An option that takes a value: the rest of the argument ("-CDIR",
  // "--directory=DIR") or else the next argument, whatever it looks like.
  bool TakeValue(std::string_view option, std::optional<std::string_view> attached, std::string_view what,
                 std::string_view& value) {
    // An attached value counts even when empty: "--directory=" yields an empty name and leaves the
    // next argument alone.
    if (attached) {
      value = *attached;
      return true;
    }
    // `next` is already past the option itself, so at the end of the list there is nothing left to
    // take.
    if (next >= args.size()) return Fail("option " + Quoted(option) + " needs " + std::string(what));
    value = args[next++];
    return true;
  }

  bool Long(std::string_view arg) {
    std::string_view name = arg;
    std::optional<std::string_view> attached;
    // Splits at the first equals sign, so "--json=a=b" has the value "a=b".
    if (const auto eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      attached = arg.substr(eq + 1);
    }
    // Shared by the options that are plain switches: "--batch=1" is refused rather than read as
    // true.
    auto flag = [&](bool& field) {
      if (attached) return Fail("option " + Quoted(name) + " takes no value");
      field = true;
      return true;
    };
    if (name == "--batch") return flag(result.options.batch);
    if (name == "--help") return flag(result.options.help);
    if (name == "--version") return flag(result.options.version);
    if (name == "--strict") return flag(result.options.strict);
    if (name == "--history") return flag(result.options.history);
    if (name == "--rescan") return flag(result.options.rescan);
    if (name == "--no-backup") return flag(result.options.noBackup);
    if (name == "--quiet") return flag(result.options.quiet);
    std::string_view value;
    if (name == "--directory") {
      if (!TakeValue(name, attached, "a directory", value)) return false;
      // Directories add up in the order given; a repeated --json, --html or --wait replaces the
      // earlier value.
      result.options.directories.emplace_back(value);
      return true;
    }
    if (name == "--json" || name == "--html") {
      if (!TakeValue(name, attached, "a file name", value)) return false;
      (name == "--json" ? result.options.jsonFile : result.options.pageFile) = std::string(value);
      return true;
    }
    if (name == "--wait") return TakeValue(name, attached, "a number of seconds", value) && TakeWait(name, value);
    // Names must match in full: "--dir" is unknown, not short for --directory.
    return Fail("unknown option " + Quoted(name));
  }

  // A group of short options ("-b", "-bV", "-C DIR", "-CDIR").
  bool Short(std::string_view arg) {
    // Starts at 1 to pass over the dash.
    for (std::size_t i = 1; i < arg.size(); ++i) {
      const char c = arg[i];
      const std::string option{'-', c};
      std::optional<std::string_view> attached;
      // Whatever follows the letter is a possible value, which the switches ignore and -C and -w
      // take. In "-bCDIR" the b sets batch and C finds "DIR" attached; in "-bC DIR" nothing
      // follows C, so TakeValue goes to the next argument. An equals sign is not special here:
      // "-C=DIR" names the directory "=DIR".
      if (i + 1 < arg.size()) attached = arg.substr(i + 1);
      std::string_view value;
      switch (c) {
        case 'b':
          result.options.batch = true;
          break;
        case 'h':
          result.options.help = true;
          break;
        case 'V':
          result.options.version = true;
          break;
        case 'q':
          result.options.quiet = true;
          break;
        case 'C':
          if (!TakeValue(option, attached, "a directory", value)) return false;
          result.options.directories.emplace_back(value);
          // Returns instead of going on with the loop, which would read the letters of an attached
          // directory name as further options.
          return true;
        case 'w':
          return TakeValue(option, attached, "a number of seconds", value) && TakeWait(option, value);
        default:
          // Letters before the unknown one have already taken effect: "-bx" leaves batch set
          // beside the problem, so `problem` has to be looked at before the options.
          return Fail("unknown option " + Quoted(option));
      }
    }
    return true;
  }

  void Run() {
    bool optionsEnded = false;
    while (next < args.size()) {
      // Moved past before the argument is handled, because TakeValue expects `next` to stand on
      // the one after the option.
      const std::string_view arg = args[next++];
      bool ok = true;
      if (!optionsEnded && arg == "--") {
        optionsEnded = true;
      } else if (!optionsEnded && arg.starts_with("--")) {
        ok = Long(arg);
      } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
        ok = Short(arg);
      } else {
        // Reached by a plain word, by "-" alone and by whatever follows "--": the program takes no
        // operands, so "--" can only be followed by nothing.
        ok = Fail("unexpected argument " + Quoted(arg));
      }
      if (!ok) return;
    }
    // Checked after the loop because "--quiet --batch" is as good as "--batch --quiet". The second
    // check runs if the first found nothing.
    if (CheckUnattended()) CheckStatistics();
  }

  // What only an unattended run does.
  bool CheckUnattended() {
    const Options& o = result.options;
    if (o.batch) return true;
    if (o.noBackup) return Fail("option '--no-backup' needs --batch");
    if (o.quiet) return Fail("option '--quiet' needs --batch");
    return true;
  }

  // The statistics files belong to an unattended run, and only one of them
  // may take standard output.
  void CheckStatistics() {
    // The tests form one chain, so at most one problem is reported. In the last of them a file
    // name that was not given compares unequal to "-", so two runs of standard output are found
    // without asking first whether both options were used.
    const Options& o = result.options;
    if ((o.jsonFile || o.pageFile || o.history) && !o.batch)
      Fail(std::string("option '") + (o.jsonFile ? "--json" : o.pageFile ? "--html" : "--history") + "' needs --batch");
    else if (o.rescan && !o.batch)
      Fail("option '--rescan' needs --batch");
    else if (o.history && !o.jsonFile && !o.pageFile)
      Fail("option '--history' needs --json or --html");
    else if (o.jsonFile == "-" && o.pageFile == "-")
      Fail("options '--json' and '--html' cannot both write to standard output");
  }
};

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
  Parser parser{arguments, 0, {}};
  parser.Run();
  // The move is written out because a member of a local object is not moved from by itself on
  // return; without it the strings would be copied.
  return std::move(parser.result);
}

// A problem reads as the middle of a sentence, without a full stop: "verla: option '--quiet' needs
// --batch; try 'verla --help'".
std::string UsageErrorLine(std::string_view problem) {
  return "verla: " + std::string(problem) + "; try 'verla --help'";
}

}  // namespace verla::run

namespace verla::run {

// Written by hand and not drawn from the parser, so an option added to Long or Short must be added
// here too. The adjacent literals join into one string, and each line needs its own \n.
std::string HelpText() {
  return "Usage: verla [-C DIR] [--strict]  set up and run on the terminal\n"
         "       verla --batch [-C DIR] [--wait SECONDS] [--strict] [--rescan]\n"
         "             [--no-backup] [-q] [--json FILE] [--html FILE] [--history]\n"
         "                                  run unattended from VERLA.SYS\n"
         "Statistics bulletin and weekly log backup for a WildCat! 3.x board.\n"
         "\n"
         "  -b, --batch            no setup form and no terminal: read VERLA.SYS as an\n"
         "                         interactive run saved it, scan the log, write the\n"
         "                         bulletins, back up the log; one line per thing done\n"
         "  -C, --directory DIR    change to the board directory DIR first\n"
         "  -w, --wait SECONDS     with --batch: how long to wait for another run on\n"
         "                         the same board to end (default 60)\n"
         "      --strict           a backup refused for lack of space ends with exit\n"
         "                         code 73 instead of 0; a missing activity log is\n"
         "                         error 2 also in a batch run\n"
         "      --rescan           with --batch: read the whole log again, not only what\n"
         "                         was added since the last batch run (and with\n"
         "                         --history every backup, not only those changed)\n"
         "      --no-backup        with --batch: every stage but the backup step; the\n"
         "                         log is neither copied nor deleted\n"
         "  -q, --quiet            with --batch: print only warnings and failures (a\n"
         "                         run with nothing unusual prints nothing)\n"
         "      --json FILE        with --batch: every figure as JSON in FILE (- for\n"
         "                         standard output; the run's lines then go to standard\n"
         "                         error)\n"
         "      --html FILE        with --batch: a web page of the figures, charts and\n"
         "                         bulletin pages in FILE\n"
         "      --history          with --json or --html: weekly and monthly figures from\n"
         "                         every backup on the backup drive and the log\n"
         "  -h, --help             show this text\n"
         "  -V, --version          show the name and version\n"
         "\n"
         "The board file VERLA.CFG beside VERLA.SYS, read by every run, gives the\n"
         "board's own credit line and door names for the bulletin, and the logs of\n"
         "the board's other nodes (2 to 250; node 1's is the form's), one per line:\n"
         "  Credit = The Lighthouse  (207) 555-0199  33600,N,8,1\n"
         "  Door 1 = Trade Wars 2002\n"
         "  Node 2 = C:\\WC30\\ACTIVITY.002\n"
         "\n"
         "Exit codes: 0 done, 2..5 and 100, 101 a failed file operation, 64 a bad\n"
         "command line or a terminal that cannot show the form, 73 a refused backup\n"
         "(--strict), 74 a batch run's lines could not be written, 75 another run\n"
         "kept the board busy, 78 a mistake in VERLA.CFG, 255 Ctrl-C. See verla(1).\n";
}

std::string VersionText() {
  // VERLA_VERSION has to be a macro for a string literal, since it is joined to its neighbours at
  // compile time; a bare number or a variable would not compile.
  return "verla " VERLA_VERSION
         "\n"
         "Copyright (c) 2026 the Verla project. MIT License.\n";
}

}  // namespace verla::run
