#include "platform/terminfo/terminfo_entry.hpp"

#include <dlfcn.h>

#include <cstdint>
#include <optional>

// Last: the library's header defines macros named like the capabilities.
#include <term.h>

namespace torvik::platform {

namespace {

// The functions of the system's terminfo library. It is loaded by its soname
// (TORVIK_TERMINFO_SONAME) when a terminal's entry is first read, so that a run without a
// terminal never loads it; the header gives the functions' types.
struct TerminfoLibrary {
  decltype(&::setupterm) setupterm = nullptr;
  decltype(&::tigetflag) tigetflag = nullptr;
  decltype(&::tigetnum) tigetnum = nullptr;
  decltype(&::tigetstr) tigetstr = nullptr;
  decltype(&::set_curterm) setCurterm = nullptr;
  decltype(&::del_curterm) delCurterm = nullptr;
};

template <typename Function>
bool findFunction(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

// Empty when the library or one of its functions is missing, which reads as no entry.
std::optional<TerminfoLibrary> loadTerminfoLibrary() {
  // Never unloaded: the library keeps what it read of the database for the rest of the run.
  void* library = ::dlopen(TORVIK_TERMINFO_SONAME, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
  if (library == nullptr) return std::nullopt;
  TerminfoLibrary functions;
  const bool found = findFunction(library, "setupterm", functions.setupterm) &&
                     findFunction(library, "tigetflag", functions.tigetflag) &&
                     findFunction(library, "tigetnum", functions.tigetnum) &&
                     findFunction(library, "tigetstr", functions.tigetstr) &&
                     findFunction(library, "set_curterm", functions.setCurterm) &&
                     findFunction(library, "del_curterm", functions.delCurterm);
  ::dlclose(library);
  if (!found) return std::nullopt;
  return functions;
}

// tigetflag and tigetnum take the name as a plain char pointer.
bool flag(const TerminfoLibrary& library, const char* name) {
  return library.tigetflag(const_cast<char*>(name)) > 0;
}

bool hasString(const TerminfoLibrary& library, const char* name) {
  // The library answers (char*)-1 for a name that is no string capability.
  const char* value = library.tigetstr(const_cast<char*>(name));
  return value != nullptr && reinterpret_cast<std::intptr_t>(value) != -1;
}

}  // namespace

terminal::TerminfoEntry readTerminfoEntry(const std::string& term) {
  terminal::TerminfoEntry entry;
  if (term.empty()) return entry;
  const std::optional<TerminfoLibrary> library = loadTerminfoLibrary();
  if (!library) return entry;
  int status = 0;
  // A descriptor that is no terminal keeps the library from asking it for the size.
  if (library->setupterm(term.c_str(), -1, &status) != 0 || status != 1) return entry;
  entry.found = true;
  entry.backColourErase = flag(*library, "bce");
  entry.colours = library->tigetnum(const_cast<char*>("colors"));
  entry.eraseCharacters = hasString(*library, "ech");
  entry.columnAddress = hasString(*library, "hpa");
  entry.rowAddress = hasString(*library, "vpa");
  entry.autoMargins = flag(*library, "am");
  entry.newlineGlitch = flag(*library, "xenl");
  library->delCurterm(library->setCurterm(nullptr));  // leaves no terminal current
  return entry;
}

}  // namespace torvik::platform
