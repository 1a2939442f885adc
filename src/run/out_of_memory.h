#pragma once
// Memory that cannot be had, anywhere in the run and in any of its threads,
// ends the run the same way: the files it was writing are left as they were
// (their temporary replacements removed), the terminal is put back, one line
// on standard error says what happened, and the exit code is
// kOutOfMemoryExit. Never an abort with a half-told story.
namespace verla::run {

// Exit code of a run that ran out of memory (EX_OSERR of sysexits.h: the
// system could not give what the run needs).
inline constexpr int kOutOfMemoryExit = 71;

// The line on standard error.
inline constexpr char kOutOfMemoryLine[] =
    "verla: out of memory: the run stopped; no file it was writing replaced the old one\n";

// From here on, an allocation that fails ends the run (see above) instead of
// throwing.
void EndTheRunWhenMemoryRunsOut();

// Ends the run for want of memory; safe from any thread, once: a second
// thread that runs out meanwhile waits for the end.
[[noreturn]] void RunOutOfMemory();

}  // namespace verla::run
