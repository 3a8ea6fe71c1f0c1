/*
 * Loads the PostgreSQL client library at run time and fills a table of function pointers from it.
 * The load happens on the first request, and later requests get the same outcome.
 */
#include "console/records/libpq_calls.h"

#include <dlfcn.h>

#include <string>

namespace console::records {
namespace {

// The soname of Debian's libpq5, whose calls these are.
constexpr const char* kLibpq = "libpq.so.5";

console_link::Result<const Libpq*, console_link::Refusal> Load() {
  void* library = ::dlopen(kLibpq, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr)
    return console_link::Refusal{std::string("the PostgreSQL client library cannot be loaded: ") +
                                 ::dlerror()};
  // Static, because callers keep the pointer returned below. The library is never closed, so the
  // functions stay mapped.
  static Libpq calls;
#define CONSOLE_LIBPQ_LOAD(name)                                                \
  calls.name = reinterpret_cast<decltype(calls.name)>(::dlsym(library, #name)); \
  if (calls.name == nullptr)                                                    \
    return console_link::Refusal{std::string("the PostgreSQL client library has no ") + #name};
  CONSOLE_LIBPQ_CALLS(CONSOLE_LIBPQ_LOAD)
#undef CONSOLE_LIBPQ_LOAD
  return &calls;
}

}  // namespace

console_link::Result<const Libpq*, console_link::Refusal> LoadLibpq() {
  // Initialised once, even with several threads calling. A refusal is kept too: installing the
  // library later helps only a new process.
  static const auto loaded = Load();
  return loaded;
}

}  // namespace console::records
