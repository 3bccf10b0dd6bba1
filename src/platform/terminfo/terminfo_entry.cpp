#include "platform/terminfo/terminfo_entry.hpp"

#include <cstdint>

// Last: the library's header defines macros named like the capabilities.
#include <term.h>

namespace torvik::platform {

namespace {

// tigetflag and tigetnum take the name as a plain char pointer.
bool flag(const char* name) {
  return ::tigetflag(const_cast<char*>(name)) > 0;
}

bool hasString(const char* name) {
  // The library answers (char*)-1 for a name that is no string capability.
  const char* value = ::tigetstr(const_cast<char*>(name));
  return value != nullptr && reinterpret_cast<std::intptr_t>(value) != -1;
}

}  // namespace

terminal::TerminfoEntry readTerminfoEntry(const std::string& term) {
  terminal::TerminfoEntry entry;
  if (term.empty()) return entry;
  int status = 0;
  // A descriptor that is no terminal keeps the library from asking it for the size.
  if (::setupterm(term.c_str(), -1, &status) != 0 || status != 1) return entry;
  entry.found = true;
  entry.backColourErase = flag("bce");
  entry.colours = ::tigetnum(const_cast<char*>("colors"));
  entry.eraseCharacters = hasString("ech");
  entry.columnAddress = hasString("hpa");
  entry.rowAddress = hasString("vpa");
  entry.autoMargins = flag("am");
  entry.newlineGlitch = flag("xenl");
  ::del_curterm(cur_term);  // also leaves no terminal current
  return entry;
}

}  // namespace torvik::platform
