/*
 * Plays through one year of calls and nightly backups and returns the log as it stands at the end,
 * the backups by file name and the calls counted by week. Each day draws its call times, sorts
 * them and walks through them in order, running any backup that has come due before the next call
 * is added. backUp copies the log as it is at that moment, so the time order decides which calls a
 * backup holds.
 */
#include "support/backup_year.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

namespace verla::testing {

namespace {

using namespace std::chrono;

std::string IsoDay(year_month_day d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

// The backup of a name that already holds a backup: the older one stays in
// front, without the bytes the log begins with again.
std::string WithOlder(const std::string& older, const std::string& log) {
  // Goes from the longest tail of older to the shortest, so the largest overlap wins: older ABC
  // and log BCD meet at p = 1 and give ABCD. A log that was kept still begins with all of older,
  // so p = 0 returns just the log.
  for (std::size_t p = 0; p < older.size(); ++p) {
    const std::string_view tail(older.data() + p, older.size() - p);
    if (tail.size() <= log.size() && std::string_view(log).substr(0, tail.size()) == tail)
      return older.substr(0, p) + log;
  }
  return older + log;
}

}  // namespace

BackupYear GenerateBackupYear(const BackupYearShape& shape) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kNames[] = {"Ada Quill", "Bo Tern", "Cy Wren", "Di Crane", "Ed Heron", "Flo Gull"};
  static constexpr const char* kSpeeds[] = {"300", "1200", "2400", "9600", "14400"};
  static constexpr const char* kProtocols[] = {"Zmodem", "Ymodem", "Xmodem/CRC", "Ymodem/G"};
  std::mt19937_64 random(shape.seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };

  BackupYear out;
  const sys_days first = year_month_day{year{shape.year}, January, day{1}};
  const sys_days last = year_month_day{year{shape.year}, December, day{31}};
  for (sys_days today = first; today <= last; today += days{1}) {
    const year_month_day d{today};
    const weekday wd{today};
    // Weekday differences wrap to 0 to 6 days, so a Sunday belongs to the week that began six days
    // before. The first days of January can fall under a Monday in December.
    const sys_days monday = today - (wd - Monday);
    char date[16];
    std::snprintf(date, sizeof date, "%02u/%02u/%02d", static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()),
                  static_cast<int>(d.year()) % 100);
    // The numbers are not padded, so January 11 and November 1 share a name; backUp then joins the
    // later log to the older backup.
    const std::string name = std::to_string(static_cast<unsigned>(d.month())) +
                             std::to_string(static_cast<unsigned>(d.day())) +
                             std::to_string(static_cast<int>(d.year())) + ".log";
    // The nightly run at 04:30 backs up on Sundays; some Sundays it runs
    // again at 05:10 (the sysop reran it) and backs up again.
    const bool backupDay = wd == Sunday;
    const bool secondRun = backupDay && pick(4) == 0;
    // mostCallsADay must be at least 1, since pick(0) would divide by zero.
    const int calls = 1 + pick(shape.mostCallsADay);
    std::vector<int> minutes;
    for (int c = 0; c < calls; ++c) minutes.push_back(pick(24 * 60));
    if (secondRun) minutes.push_back(4 * 60 + 45);  // a call between the two runs
    std::sort(minutes.begin(), minutes.end());
    std::vector<int> runs;
    if (backupDay) runs.push_back(4 * 60 + 30);
    if (secondRun) runs.push_back(5 * 60 + 10);
    std::size_t nextRun = 0;
    auto backUp = [&] {
      auto it = out.backups.find(name);
      out.backups[name] = it == out.backups.end() ? out.log : WithOlder(it->second, out.log);
      ++out.backupRuns;
      if (!shape.keepLog) out.log.clear();
    };
    for (int m : minutes) {
      // A run due at the very minute of a call goes first, so a call at 04:30 is not in the 04:30
      // backup.
      while (nextRun < runs.size() && runs[nextRun] <= m) {
        backUp();
        ++nextRun;
      }
      char at[16];
      std::snprintf(at, sizeof at, "%02d:%02d", m / 60, m % 60);
      const std::string who = kNames[pick(6)];
      std::string call = std::string(kDays[wd.c_encoding()]) + " " + date + " " + at + " [" +
                         std::to_string(1 + pick(4)) + "] - " + who + " logged on at " + kSpeeds[pick(5)] + " bps\r\n";
      if (pick(2) == 0)
        call += std::string(at) + " * File SPIN" + std::to_string(pick(99)) + ".ZIP downloaded with " +
                kProtocols[pick(4)] + "\r\n";
      if (pick(3) == 0) call += std::string(at) + " * File REEF.ARC UPLOADED with Zmodem\r\n";
      if (pick(5) == 0) call += std::string(at) + " * New user " + who + "\r\n";
      if (pick(3) == 0) call += std::string(at) + " * " + std::to_string(1 + pick(40)) + " line message left to Bo\r\n";
      call += std::string(at) + " Time Logged: " + std::to_string(1 + pick(59)) + " minutes\r\n";
      call += std::string(at) + (pick(4) == 0 ? " DROPPING CARRIER.\r\n" : " Signed off NORMALLY.\r\n");
      out.log += call;
      out.callsByWeek[IsoDay(year_month_day{monday})] += 1;
      ++out.calls;
    }
    // The day's last call may come before a run, which is then made here.
    while (nextRun < runs.size()) {
      backUp();
      ++nextRun;
    }
    if (secondRun) ++out.secondRuns;
  }
  return out;
}

}  // namespace verla::testing
