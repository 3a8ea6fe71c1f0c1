#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "console/records/store.h"
#include "console_link/system_error.h"

// Where the class records are kept, and the store opened there.
namespace console::records {

struct StorePlace {
  // `records` of the configuration: empty for SQLite, or a "postgresql://" URL
  // (no password in it).
  std::string records;
  // For SQLite: the folder of the file, made readable by this user only where missing.
  std::filesystem::path folder;
  // For PostgreSQL: the file that holds the password, where one is needed. Left
  // empty, the credential "records-password" is read where systemd passed one.
  std::filesystem::path passwordFile;
  // For PostgreSQL: where not zero, how long one statement may take, and a
  // reply from a server that has gone may be waited for; a reader's bound.
  std::chrono::seconds answerWithin{0};
};

// Opens the store, making or upgrading its table; a refusal is one line.
Result<std::unique_ptr<Store>, Refusal> OpenStore(const StorePlace& place);

// The folder of the server's state: the service's StateDirectory= (which
// systemd passes as STATE_DIRECTORY), else XDG_STATE_HOME/lessons for a server
// started by hand, else ~/.local/state/lessons; empty where none is known.
std::filesystem::path DefaultStateFolder();

}  // namespace console::records
