#pragma once
// The unattended run (verla --batch): the settings an interactive run saved
// in VERLA.SYS, then the same scan, bulletins and backup, with one plain line
// for each thing done instead of a screen.
#include <string>

#include "records/activity_tallies.h"
#include "records/board_file.h"
#include "records/config_record.h"
#include "run/board_logs.h"
#include "run/statistics_run.h"
#include "terminal/headless.h"

namespace verla::run {

// The sentence printed before the failure line when the board directory has
// no VERLA.SYS yet; boardDir is the directory as the host names it.
std::string NoSettingsSentence(const std::string& boardDir);

// The lines an unattended run prints after the scan and after the bulletins.
std::string ScanLine(const ConfigRecord& config, const ActivityTallies& tallies, std::int64_t lines);
std::string RipBulletinLine(const ConfigRecord& config);
std::string ColorBulletinLine(const ConfigRecord& config);
// The line that says the bulletin carries the shipped credit line.
std::string ShippedCreditLine();
// The lines of a quiet night where no bulletin was written before: the log
// is not there yet (the board makes it at its next call), so the bulletin
// counts no calls and nothing is backed up.
std::string LogNotThereYetLine(const ConfigRecord& config);
// The line of a quiet night that keeps what the last run wrote: the bulletin
// and, when asked for and there, the statistics.
std::string KeptOnAQuietNightLine(const ConfigRecord& config, bool statisticsKept);
// The same on a board of several nodes, none of whose logs is there yet.
std::string KeptOnAQuietNightLine(std::size_t nodes, bool statisticsKept);
std::string QuietBackupLine();
// The lines of a node's log that is not there yet, at the scan and on the
// backup day.
std::string NodeNotThereYetLine(const NodeLog& log);
std::string NodeQuietBackupLine(const NodeLog& log);
// The line of a run told to leave the backup out (--no-backup).
std::string SkippedBackupLine();
// The line for a log with LF line ends and no CR.
std::string ConvertedLogLine(const ConfigRecord& config);

// Whether a bulletin goes to standard output (its path is empty), so the
// run's own lines must go to standard error instead.
bool BulletinOnStandardOutput(const ConfigRecord& config);

// Whether the run ends with the backup step as VERLA.SYS plans it, or leaves
// it out and says so (--no-backup: the figures alone, the log untouched).
enum class BackupStep { kAsPlanned, kSkipped };

// The whole unattended run on the console's headless backend, from loading
// VERLA.SYS to exit 0 (or the stop of a failed file operation), with the
// board file's texts (its door names over those of VERLA.SYS). A log that is
// not there while its directory is, unless strict, leaves the bulletins and
// the statistics files an earlier run wrote as they are (where there are
// none, it counts as empty). The statistics file and page asked for are
// written after the bulletins. A log named by its path is read from the
// checkpoint the last run kept (run/scan_checkpoints.h) unless rescan, and
// its new checkpoint is kept.
[[noreturn]] void BatchRunSequence(terminal::HeadlessBackend& backend, const BoardFile& board, bool strict,
                                   const StatisticsRequest& statistics = {}, bool rescan = false,
                                   BackupStep backupStep = BackupStep::kAsPlanned);

// The line printed for a statistics file written.
std::string StatisticsLine(std::string_view what, const std::string& argument);

}  // namespace verla::run
