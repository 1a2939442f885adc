// The terminfo lookup: libtinfo reads the terminal's compiled entry. Only
// capabilities are read here; nothing of curses draws or is initialised.
// The library is loaded when a terminal's entry is first wanted, not linked:
// a batch run never reads one, and a shared library linked in costs every
// start its mapping and its relocations (some 0.15 ms), while Debian does not
// let a package carry the library inside its binary. The package depends on
// libtinfo6 by name for it.
#include <dlfcn.h>

#include <string>

#include "terminal/colour_mode.h"

namespace verla::terminal {

namespace {

// The libraries that hold the terminfo reader: ncurses's own, or ncurses
// whole where it is built without a separate one.
constexpr const char* kTerminfoLibraries[] = {"libtinfo.so.6", "libncursesw.so.6", "libncurses.so.6"};

// libtinfo's entry points, as term.h declares them (a TERMINAL is opaque
// here).
struct Terminfo {
  int (*setupterm)(const char*, int, int*) = nullptr;
  int (*tigetflag)(const char*) = nullptr;
  int (*tigetnum)(const char*) = nullptr;
  char* (*tigetstr)(const char*) = nullptr;
  void* (*set_curterm)(void*) = nullptr;
  int (*del_curterm)(void*) = nullptr;
  void** cur_term = nullptr;
};

// The library opened (kept loaded once loaded, so that what it set up stays
// valid), or null when none of them is there.
void* OpenTerminfo() {
  for (const char* name : kTerminfoLibraries)
    if (void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) return library;
  return nullptr;
}

template <typename T>
bool Find(void* library, const char* name, T& into) {
  into = reinterpret_cast<T>(dlsym(library, name));
  return into != nullptr;
}

bool Resolve(void* library, Terminfo& t) {
  return Find(library, "setupterm", t.setupterm) && Find(library, "tigetflag", t.tigetflag) &&
         Find(library, "tigetnum", t.tigetnum) && Find(library, "tigetstr", t.tigetstr) &&
         Find(library, "set_curterm", t.set_curterm) && Find(library, "del_curterm", t.del_curterm) &&
         Find(library, "cur_term", t.cur_term);
}

// A string capability, or empty when it is absent, cancelled, or holds
// padding or a byte that is not plain 7-bit (the program sends no byte the
// terminal could take for a C1 control).
std::string String(const Terminfo& t, const char* name) {
  const char* s = t.tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  const std::string value = s;
  if (value.find("$<") != std::string::npos) {
    // vt100-style padding: the delay is for real hardware; drop it.
    return value.substr(0, value.find("$<"));
  }
  for (char c : value)
    if (static_cast<unsigned char>(c) >= 0x80) return {};
  return value;
}

TerminalCaps ReadWith(const Terminfo& t, const char* term) {
  TerminalCaps caps;
  void* const before = *t.cur_term;
  int error = 0;
  if (t.setupterm(term, -1, &error) != 0) {
    t.set_curterm(before);
    return caps;
  }
  caps.known = true;
  caps.colors = t.tigetnum("colors");
  caps.directColor = t.tigetflag("RGB") > 0 || t.tigetflag("Tc") > 0;
  caps.backgroundErase = t.tigetflag("bce") > 0;
  caps.eraseCharacters = !String(t, "ech").empty();
  caps.cursorAddressing = !String(t, "cup").empty();
  caps.lineDrawingOn = String(t, "smacs");
  caps.lineDrawingOff = String(t, "rmacs");
  caps.lineDrawingEnable = String(t, "enacs");
  caps.acsc = String(t, "acsc");
  if (caps.lineDrawingOn.empty() || caps.lineDrawingOff.empty()) {
    caps.lineDrawingOn.clear();
    caps.lineDrawingOff.clear();
    caps.lineDrawingEnable.clear();
  }
  void* const read = *t.cur_term;
  t.set_curterm(before);
  t.del_curterm(read);
  return caps;
}

}  // namespace

TerminalCaps ReadTerminalCaps(const char* term) {
  if (term == nullptr || *term == '\0') return {};
  void* const library = OpenTerminfo();
  if (library == nullptr) return {};
  Terminfo t;
  const TerminalCaps caps = Resolve(library, t) ? ReadWith(t, term) : TerminalCaps{};
  // Only its count of users goes down: the library stays loaded.
  (void)dlclose(library);
  return caps;
}

}  // namespace verla::terminal
