/*
 * Chooses the store for the class records from the configured place: a PostgreSQL URL opens the
 * database, an empty setting the SQLite store in a folder. For PostgreSQL the password is read
 * first, and a failure there ends the opening before any connection is tried. The default state
 * folder is worked out separately, for the caller to put into the place.
 */
#include "console/records/open_store.h"

#include <cstdlib>

#include "console/records/postgresql_store.h"
#include "console/records/sqlite_store.h"
#include "console_link/small_file.h"

namespace console::records {
namespace {

constexpr std::string_view kPostgresqlSchemes[] = {"postgresql://", "postgres://"};
constexpr const char* kPasswordCredential = "records-password";
// A password is a line; anything longer is no password file.
constexpr std::size_t kLargestPasswordFile = 4096;

// The password: the file's first line, without its line end.
Result<std::string, Refusal> ReadPassword(const StorePlace& place) {
  std::filesystem::path file = place.passwordFile;
  // A named file goes straight to the read, whose failure is a refusal. The credential is
  // optional: without its directory or file the password is empty, and the connection is tried
  // without one.
  if (file.empty()) {
    const char* credentials = std::getenv("CREDENTIALS_DIRECTORY");
    if (credentials == nullptr || *credentials == '\0') return std::string();
    file = std::filesystem::path(credentials) / kPasswordCredential;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return std::string();
  }
  auto read =
      console_link::ReadSmallFile(file, kLargestPasswordFile, "the class records' password file");
  if (!read) return read.error();
  // Without a newline, find gives npos and substr takes the whole file. "abc\r\n" becomes "abc";
  // blanks are kept, as they may belong to the password.
  std::string password = read->substr(0, read->find('\n'));
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return password;
}

}  // namespace

Result<std::unique_ptr<Store>, Refusal> OpenStore(const StorePlace& place) {
  for (const std::string_view scheme : kPostgresqlSchemes) {
    if (!place.records.starts_with(scheme)) continue;
    auto password = ReadPassword(place);
    if (!password) return password.error();
    return OpenPostgresqlStore(place.records, *password, place.answerWithin);
  }
  // Text that matches neither scheme is refused rather than ignored, so a mistyped URL does not
  // quietly put the records into SQLite.
  if (!place.records.empty())
    return Refusal{"records: \"" + place.records + "\" is no postgresql:// URL"};
  if (place.folder.empty())
    return Refusal{
        "the class records have no folder: neither a state folder nor XDG_STATE_HOME "
        "nor HOME is known"};
  return OpenSqliteStore(place.folder);
}

std::filesystem::path DefaultStateFolder() {
  // The variable may list several folders parted by colons: "/var/lib/a:/var/lib/b" gives
  // "/var/lib/a". A value that is not an absolute path is passed over here and in the two steps
  // below.
  if (const char* service = std::getenv("STATE_DIRECTORY"); service && *service == '/') {
    const std::string_view folders = service;
    return std::filesystem::path(folders.substr(0, folders.find(':')));
  }
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
    return std::filesystem::path(state) / "lessons";
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return std::filesystem::path(home) / ".local/state/lessons";
  return {};
}

}  // namespace console::records
