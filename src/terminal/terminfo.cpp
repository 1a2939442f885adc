// The terminfo lookup: libtinfo reads the terminal's compiled entry. Only
// capabilities are read here; nothing of curses draws or is initialised.
#include <term.h>

#include <cstring>
#include <string>

#include "terminal/colour_mode.h"

namespace verla::terminal {

namespace {

// tigetflag/tigetnum/tigetstr take a non-const name.
int Flag(const char* name) {
  char buf[16];
  std::strncpy(buf, name, sizeof buf - 1);
  buf[sizeof buf - 1] = '\0';
  return tigetflag(buf);
}
int Number(const char* name) {
  char buf[16];
  std::strncpy(buf, name, sizeof buf - 1);
  buf[sizeof buf - 1] = '\0';
  return tigetnum(buf);
}
// A string capability, or empty when it is absent, cancelled, or holds
// padding or a byte that is not plain 7-bit (the program sends no byte the
// terminal could take for a C1 control).
std::string String(const char* name) {
  char buf[16];
  std::strncpy(buf, name, sizeof buf - 1);
  buf[sizeof buf - 1] = '\0';
  const char* s = tigetstr(buf);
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

}  // namespace

TerminalCaps ReadTerminalCaps(const char* term) {
  TerminalCaps caps;
  if (term == nullptr || *term == '\0') return caps;
  TERMINAL* const before = cur_term;
  int error = 0;
  if (setupterm(term, -1, &error) != 0) {
    set_curterm(before);
    return caps;
  }
  caps.known = true;
  caps.colors = Number("colors");
  caps.directColor = Flag("RGB") > 0 || Flag("Tc") > 0;
  caps.backgroundErase = Flag("bce") > 0;
  caps.eraseCharacters = !String("ech").empty();
  caps.cursorAddressing = !String("cup").empty();
  caps.lineDrawingOn = String("smacs");
  caps.lineDrawingOff = String("rmacs");
  caps.lineDrawingEnable = String("enacs");
  caps.acsc = String("acsc");
  if (caps.lineDrawingOn.empty() || caps.lineDrawingOff.empty()) {
    caps.lineDrawingOn.clear();
    caps.lineDrawingOff.clear();
    caps.lineDrawingEnable.clear();
  }
  TERMINAL* const read = cur_term;
  set_curterm(before);
  del_curterm(read);
  return caps;
}

}  // namespace verla::terminal
