#include "file/dos_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <vector>

#include "file/dos_error.h"
#include "file/listing.h"

namespace verla::file {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Does not follow links, so a link that leads nowhere still counts as present and its name is kept
// as written.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Follows links, which lets a symbolic link to a directory serve as a drive.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The entry of dir whose name equals name without regard to case; the
// smallest such name when there are several, so the choice is stable.
bool FindIgnoringCase(const std::string& dir, std::string_view name, std::string& found) {
  bool any = false;
  ForEachName(AT_FDCWD, dir.empty() ? "." : dir.c_str(), [&](int, const char* e) {
    const std::string_view entry(e);
    if (SameIgnoringCase(entry, name) && (!any || entry < found)) {
      found.assign(entry);
      any = true;
    }
  });
  return any;
}

std::string Join(const std::string& base, std::string_view name) {
  if (base.empty()) return std::string(name);
  if (base.back() == '/') return base + std::string(name);
  return base + "/" + std::string(name);
}

// The entry "X:" or "x:" of the current directory that stands for a drive.
bool DriveEntry(char letter, std::string& dir) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  // Upper case is tried first, so "C:" wins when "c:" is there as well.
  for (char l : {upper, lower}) {
    std::string name{l, ':'};
    if (IsDirectory(name)) {
      dir = "./" + name;
      return true;
    }
  }
  return false;
}

}  // namespace

// Without a code 0 the whole field is taken. Only trailing spaces go; leading and inner ones stay
// in the name.
std::string NameFromField(std::string_view fieldText) {
  std::string_view name = fieldText.substr(0, fieldText.find('\0'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return std::string(name);
}

int ResolveDosPath(std::string_view dosName, std::string& hostPath) {
  std::string_view rest = dosName;
  const bool drive = rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':';
  if (drive) rest.remove_prefix(2);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || IsSeparator(rest[i])) {
      if (i > start) parts.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }

  // A name that is there as written is taken as it is with one look: every
  // directory on its way is then there as written too, the drive's entry in
  // capitals among them, which is the one the drive is looked for first.
  std::string missingAsWritten;  // the whole name as written, just found missing
  if (!parts.empty()) {
    std::string written;
    if (drive) {
      written = "./";
      written += static_cast<char>(std::toupper(static_cast<unsigned char>(dosName[0])));
      written += ':';
    } else if (!rest.empty() && IsSeparator(rest[0])) {
      written = "/";
    }
    for (std::string_view part : parts) written = Join(written, part);
    if (Exists(written)) {
      hostPath = std::move(written);
      return kOk;
    }
    missingAsWritten = std::move(written);
  }

  std::string base;
  if (drive) {
    if (!DriveEntry(dosName[0], base)) return kPathNotFound;
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    base = "/";
  }

  std::string path = base;
  bool matching = true;  // once a component is missing, the rest is taken as written
  for (std::string_view part : parts) {
    std::string candidate = Join(path, part);
    // The last part, every one before it there as written: that name was
    // looked at a moment ago.
    if (matching && (candidate == missingAsWritten || !Exists(candidate))) {
      std::string found;
      if (part != "." && part != ".." && FindIgnoringCase(path, part, found)) {
        candidate = Join(path, found);
      } else {
        matching = false;
      }
    }
    path = std::move(candidate);
  }
  if (path.empty()) path = ".";
  hostPath = std::move(path);
  return kOk;
}

std::string WorkingDirectory() {
  char buf[4096];
  if (getcwd(buf, sizeof buf) == nullptr) return ".";
  return buf;
}

namespace {

// A directory as the host names it in the end (links followed), for messages.
std::string Absolute(const std::string& dir) {
  char* real = realpath(dir.c_str(), nullptr);
  if (real == nullptr) return dir;
  std::string out(real);
  std::free(real);
  return out;
}

bool HasDrive(std::string_view dosName) {
  return dosName.size() >= 2 && std::isalpha(static_cast<unsigned char>(dosName[0])) && dosName[1] == ':';
}

}  // namespace

std::string HostFormOf(std::string_view dosName) {
  std::string host;
  if (ResolveDosPath(dosName, host) == kOk) return host;
  // Resolving fails only for a missing drive, so the name surely starts with a letter and a colon.
  host = "./";
  host += dosName.substr(0, 2);
  for (const char c : dosName.substr(2)) host += c == '\\' ? '/' : c;
  // Position 4 is just behind "./C:", so "C:X" becomes "./C:/X".
  if (dosName.size() > 2 && !IsSeparator(dosName[2])) host.insert(4, "/");
  return host;
}

std::string MissingPartOf(std::string_view dosName) {
  if (dosName.empty()) return "";
  std::string host;
  if (ResolveDosPath(dosName, host) != kOk) {
    const std::string drive(dosName.substr(0, 2));
    struct stat st;
    if (HasDrive(dosName) && lstat(drive.c_str(), &st) == 0) {
      struct stat target;
      if (S_ISLNK(st.st_mode) && stat(drive.c_str(), &target) != 0)
        return drive + " in " + WorkingDirectory() + " is a link that leads nowhere";
      return drive + " in " + WorkingDirectory() + " is not a directory";
    }
    return drive + " is not an entry of " + WorkingDirectory();
  }
  // The first part of the path, directories and then the file, that is
  // missing, or a directory on the way that is none.
  std::size_t from = host.front() == '/' ? 1 : 0;
  for (;;) {
    const std::size_t slash = host.find('/', from);
    const std::string part = host.substr(0, slash);
    struct stat st;
    if (stat(part.c_str(), &st) != 0) {
      const std::size_t cut = part.rfind('/');
      const std::string name = cut == std::string::npos ? part : part.substr(cut + 1);
      const std::string parent = cut == std::string::npos ? "." : (cut == 0 ? "/" : part.substr(0, cut));
      return name + " is not in " + Absolute(parent);
    }
    if (slash == std::string::npos) return "";
    if (!S_ISDIR(st.st_mode)) return Absolute(part) + " is not a directory";
    from = slash + 1;
  }
}

int DriveDirectory(int drive, std::string& hostDir) {
  if (drive == 0) {
    hostDir = ".";
    return kOk;
  }
  if (drive < 1 || drive > 26) return kPathNotFound;
  // Drive 1 is 'A' and 26 is 'Z'; the range test above keeps the sum within the letters.
  if (!DriveEntry(static_cast<char>('A' + drive - 1), hostDir)) return kPathNotFound;
  return kOk;
}

std::string DrivePrefix(int drive) {
  if (drive == 1) return "A:";
  if (drive == 2) return "B:";
  return "";
}

}  // namespace verla::file
