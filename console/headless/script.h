#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/host/clock.h"
#include "console_link/protocol.h"
#include "console_link/system_error.h"

// The headless console's script: what to type, when to wait, and what to snapshot.
namespace console::headless {

enum class WaitFor { Input, Pause, Start, End };
enum class SnapshotFormat { Png, Pixels, Text };

struct TypeKeys {
  std::vector<console_link::KeyRecord> keys;
};
struct Wait {
  WaitFor what;
};
struct SetClock {
  host::DateAndTicks reading;
};
struct Snapshot {
  std::string file;
  SnapshotFormat format;
};

struct ScriptLine {
  using Action = std::variant<TypeKeys, Wait, SetClock, Snapshot>;
  int number = 0;  // in the script file, from 1
  Action action;
};

struct ScriptError {
  int line = 0;
  std::string message;

  // "script line 4: unknown command 'tpye'"
  std::string Text() const;
};

using Script = std::vector<ScriptLine>;

console_link::Result<Script, ScriptError> ParseScript(std::string_view text);

}  // namespace console::headless
