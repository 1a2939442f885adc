/*
 * Tells backup files from others by name alone. A name is digits for month and day, four more
 * digits and the extension .log in any letter case; the node form has a node number as its
 * extension and is checked by putting .log in its place.
 */
#include <algorithm>
#include <cctype>
#include <string>

#include "report/history.h"

namespace verla::report {

bool IsBackupName(std::string_view name) {
  // At least one digit each for month and day, four more and the extension; this also keeps the
  // substr lengths below from wrapping.
  if (name.size() < 4 + 6 || name.size() > 8 + 4) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  if (ext[0] != '.' || std::tolower(static_cast<unsigned char>(ext[1])) != 'l' ||
      std::tolower(static_cast<unsigned char>(ext[2])) != 'o' ||
      std::tolower(static_cast<unsigned char>(ext[3])) != 'g')
    return false;
  const std::string_view digits = name.substr(0, name.size() - 4);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const std::string_view monthDay = digits.substr(0, digits.size() - 4);
  // Some split of the digits gives a month 1..12 and a day 1..31, neither
  // with a leading zero.
  for (std::size_t m = 1; m <= 2 && m < monthDay.size(); ++m) {
    const std::string_view month = monthDay.substr(0, m), day = monthDay.substr(m);
    // 1012024.log leaves 101: the split 1 and 01 is skipped, then 10 and 1 is accepted.
    if (day.size() > 2 || month[0] == '0' || day[0] == '0') continue;
    const int mm = std::stoi(std::string(month)), dd = std::stoi(std::string(day));
    if (mm >= 1 && mm <= 12 && dd >= 1 && dd <= 31) return true;
  }
  return false;
}

bool IsNodeBackupName(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  if (ext[0] != '.' || !std::all_of(ext.begin() + 1, ext.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const int node = (ext[1] - '0') * 100 + (ext[2] - '0') * 10 + (ext[3] - '0');
  // 1012024.002 gives node 2 and is tested as 1012024.log.
  return node >= 2 && node <= 250 && IsBackupName(std::string(name.substr(0, name.size() - 4)) + ".log");
}

}  // namespace verla::report
