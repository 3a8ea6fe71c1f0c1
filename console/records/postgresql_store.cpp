/*
 * Keeps the class records in a PostgreSQL table over one connection that the store owns. Opening
 * loads libpq, checks the URL, connects and brings the schema up to date before the store is
 * handed out. From then on the store's operations pass through one function that runs a statement
 * and turns a failure into a refusal. Values travel as text in both directions, so names are sent
 * and read as hex and moments as milliseconds since the epoch.
 */
#include "console/records/postgresql_store.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/records/libpq_calls.h"

namespace console::records {
namespace {

// The library's calls: a store is made only once OpenPostgresqlStore has loaded them.
const Libpq& Pq() {
  // LoadLibpq returns its kept result, so this costs no second load. Dereferencing without a check
  // is right only after a successful load.
  return **LoadLibpq();
}

// Each step takes the schema from the version before it to its own.
constexpr const char* kUpgrades[kSchemaVersion] = {
    "CREATE TABLE class_records ("
    " key TEXT PRIMARY KEY,"
    " name BYTEA NOT NULL, name_text TEXT NOT NULL, date TEXT NOT NULL,"
    " topic TEXT NOT NULL, start_time TEXT NOT NULL,"
    " letter TEXT NOT NULL, module_file TEXT NOT NULL,"
    " taken_at BIGINT NOT NULL, run BIGINT NOT NULL, server TEXT NOT NULL,"
    " status INTEGER, end_reason TEXT, duration_ms BIGINT);"
    "CREATE INDEX class_records_taken ON class_records (taken_at);",
};

// A database server that does not answer holds the writer no longer than this.
constexpr const char* kConnectSeconds = "10";
// How soon a reader's quiet connection is probed, and probed again.
constexpr const char* kProbeSeconds = "5";

// Any number that marks the schema's upgrade, so that two servers starting at
// once do not both make the table.
constexpr const char* kUpgradeLock = "SELECT pg_advisory_xact_lock(7140213)";

// Frees a result through the loaded table. unique_ptr does not call it for a null result.
struct ResultDeleter {
  void operator()(PGresult* result) const { Pq().PQclear(result); }
};
using Answer = std::unique_ptr<PGresult, ResultDeleter>;

// libpq's messages, which may run over lines, as one line.
std::string OneLine(std::string message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  for (char& c : message)
    if (c == '\n') c = ' ';
  return message;
}

// Parameters go to libpq as C strings, which a byte 0 would cut short, and a name may hold one. As
// hex, "A" followed by a byte 0 is "4100".
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    text += kDigits[static_cast<unsigned char>(c) >> 4];
    text += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return text;
}

std::string FromHex(std::string_view text) {
  std::string bytes;
  // Knows only lower-case letters, which is what PostgreSQL's encode writes. "4a" gives 4 << 4 |
  // 10, which is 74, the letter J.
  const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    bytes += static_cast<char>(digit(text[i]) << 4 | digit(text[i + 1]));
  return bytes;
}

// The unit of the taken_at column. Fractions of a millisecond are dropped, so a moment read back
// may be slightly earlier than the one stored.
std::int64_t MillisecondsOf(Clock::time_point moment) {
  return std::chrono::duration_cast<Milliseconds>(moment.time_since_epoch()).count();
}

class PostgresqlStore final : public Store {
 public:
  // Takes over the connection, which the destructor closes; hence no copies, which would close it
  // twice.
  explicit PostgresqlStore(PGconn* connection) : connection_(connection) {}
  ~PostgresqlStore() override { Pq().PQfinish(connection_); }
  PostgresqlStore(const PostgresqlStore&) = delete;
  PostgresqlStore& operator=(const PostgresqlStore&) = delete;

  // Runs the upgrade as one transaction, so a step that fails leaves neither half a schema nor a
  // wrong version number. Its end, by COMMIT or ROLLBACK, also releases the upgrade lock.
  Result<void, Refusal> Prepare() {
    if (auto begun = Command("BEGIN", {}, "cannot prepare the class records"); !begun)
      return begun.error();
    auto prepared = Upgrade();
    Pq().PQclear(Pq().PQexec(connection_, prepared ? "COMMIT" : "ROLLBACK"));
    return prepared;
  }

  // Adding a key that is already there succeeds and changes nothing, so a row may be sent again
  // after a doubtful failure. The status, end reason and duration are not set here and stay NULL
  // until End fills them.
  Result<void, Refusal> Add(const ClassRecord& row) override {
    return Done(
        Command("INSERT INTO class_records (key, name, name_text, date, topic, start_time,"
                " letter, module_file, taken_at, run, server)"
                " VALUES ($1, decode($2, 'hex'), $3, $4, $5, $6, $7, $8, $9, $10, $11)"
                " ON CONFLICT (key) DO NOTHING",
                {{row.key},
                 {Hex(row.record.name)},
                 {row.nameText},
                 {row.record.date},
                 {row.record.topic},
                 {row.record.startTime},
                 {row.record.letter ? std::string(1, row.record.letter) : std::string()},
                 {row.record.moduleFile},
                 {std::to_string(MillisecondsOf(row.takenAt))},
                 {std::to_string(row.run)},
                 {row.server}},
                "cannot add a row"));
  }

  // The first end noted stays: once end_reason is set, the WHERE clause matches no more. An
  // unknown key, or a second end, changes no row and still counts as success.
  Result<void, Refusal> End(const RunEnd& end) override {
    return Done(
        Command("UPDATE class_records SET status = $1, end_reason = $2, duration_ms = $3"
                " WHERE key = $4 AND end_reason IS NULL",
                {{std::to_string(end.status)},
                 {std::string(EndReasonText(end.reason))},
                 {std::to_string(end.duration.count())},
                 {end.key}},
                "cannot note a run's end"));
  }

  // An empty letter or name switches its condition off, and a missing `since` becomes the smallest
  // 64-bit number, so one statement serves all filters. strpos looks for the name as plain text
  // anywhere in name_text, ignoring case; with LIKE, a % or _ in it would act as a wildcard. The
  // order continues past taken_at so that rows of the same moment always come out alike.
  Result<std::vector<ClassRecord>, Refusal> Find(const Filter& filter) override {
    const std::string letter = filter.letter ? std::string(1, *filter.letter) : std::string();
    auto answer = Command(
        "SELECT key, encode(name, 'hex'), name_text, date, topic, start_time, letter, module_file,"
        " taken_at, run, server, status, end_reason, duration_ms FROM class_records"
        " WHERE taken_at >= $1 AND ($2 = '' OR letter = $2)"
        " AND ($3 = '' OR strpos(lower(name_text), lower($3)) > 0)"
        " ORDER BY taken_at, server, run, key",
        {{std::to_string(filter.since ? MillisecondsOf(Clock::time_point(*filter.since))
                                      : INT64_MIN)},
         {letter},
         {filter.name}},
        "cannot read the rows");
    if (!answer) return answer.error();
    PGresult* rows = answer->get();
    std::vector<ClassRecord> found;
    for (int i = 0; i < Pq().PQntuples(rows); ++i) {
      const auto text = [&](int column) {
        return std::string(Pq().PQgetvalue(rows, i, column),
                           static_cast<std::size_t>(Pq().PQgetlength(rows, i, column)));
      };
      // PQgetvalue gives an empty string for NULL as well, so the columns that may be NULL are
      // tested first. Without that, stoi and stoll would throw on a run that has not ended.
      const auto null = [&](int column) { return Pq().PQgetisnull(rows, i, column) != 0; };
      ClassRecord& row = found.emplace_back();
      row.key = text(0);
      row.record.name = FromHex(text(1));
      row.nameText = text(2);
      row.record.date = text(3);
      row.record.topic = text(4);
      row.record.startTime = text(5);
      // Add stores a missing letter as an empty text; this turns it back into 0.
      row.record.letter = text(6).empty() ? 0 : text(6)[0];
      row.record.moduleFile = text(7);
      row.takenAt = Clock::time_point(Milliseconds(std::stoll(text(8))));
      row.run = std::stoll(text(9));
      row.server = text(10);
      if (!null(11)) row.status = std::stoi(text(11));
      if (!null(12)) row.endReason = EndReasonFromText(text(12));
      if (!null(13)) row.duration = Milliseconds(std::stoll(text(13)));
    }
    return found;
  }

  // Compares the whole name, ignoring case, unlike the search in Find: "ann" removes the rows of
  // "Ann" but not those of "Anna".
  Result<long, Refusal> Forget(std::string_view name) override {
    return Changed(Command("DELETE FROM class_records WHERE upper(name_text) = upper($1)",
                           {{std::string(name)}}, "cannot remove rows"));
  }

  // A row taken exactly at `before` stays.
  Result<long, Refusal> RemoveOlderThan(Clock::time_point before) override {
    return Changed(Command("DELETE FROM class_records WHERE taken_at < $1",
                           {{std::to_string(MillisecondsOf(before))}}, "cannot remove rows"));
  }

  Result<int, Refusal> SchemaVersion() override {
    // max over an empty table is NULL, which coalesce turns into 0, the version before the first
    // step. An aggregate without GROUP BY returns one row even then, so row 0 can be read below.
    auto answer = Command("SELECT coalesce(max(version), 0) FROM lessons_schema", {},
                          "cannot read the schema's version");
    if (!answer) return answer.error();
    return std::atoi(Pq().PQgetvalue(answer->get(), 0, 0));
  }

 private:
  Result<void, Refusal> Upgrade() {
    // The lock must come before the version is read. A second server waits here until the first
    // has ended its transaction, then reads the version that one left and skips the steps already
    // done.
    if (auto locked = Command(kUpgradeLock, {}, "cannot prepare the class records"); !locked)
      return locked.error();
    if (auto made = Command("CREATE TABLE IF NOT EXISTS lessons_schema (version INTEGER NOT NULL)",
                            {}, "cannot prepare the class records");
        !made)
      return made.error();
    auto version = SchemaVersion();
    if (!version) return version.error();
    // A table made by a newer program is refused rather than written to with statements that may
    // not fit it.
    if (*version > kSchemaVersion)
      return Refusal{"the class records' schema is version " + std::to_string(*version) +
                     ", newer than this program's " + std::to_string(kSchemaVersion)};
    // The version found is also the index of the next step: at version 0, kUpgrades[0] runs and 1
    // is noted. A schema already up to date skips the loop.
    for (int step = *version; step < kSchemaVersion; ++step) {
      if (auto done = Command(kUpgrades[step], {}, "cannot upgrade the class records"); !done)
        return done.error();
      // Removing the old number first keeps the table at one row.
      if (auto noted = Command("DELETE FROM lessons_schema; INSERT INTO lessons_schema VALUES (" +
                                   std::to_string(step + 1) + ")",
                               {}, "cannot upgrade the class records");
          !noted)
        return noted.error();
    }
    return {};
  }

  static Result<void, Refusal> Done(Result<Answer, Refusal> answer) {
    if (!answer) return answer.error();
    return {};
  }

  static Result<long, Refusal> Changed(Result<Answer, Refusal> answer) {
    if (!answer) return answer.error();
    // PQcmdTuples gives the number of rows changed as text, such as "3".
    return std::atol(Pq().PQcmdTuples(answer->get()));
  }

  // Runs `sql`; a connection found broken is opened again once first, so the
  // rows held while the database was away go in when it is back.
  Result<Answer, Refusal> Command(const std::string& sql,
                                  const std::vector<std::string>& parameters,
                                  const std::string& what) {
    // PQstatus tells only what libpq has already noticed. A connection that breaks during a
    // statement fails that statement, which is not repeated; the next call then opens it again.
    if (Pq().PQstatus(connection_) != CONNECTION_OK) Pq().PQreset(connection_);
    std::vector<const char*> values;
    // The pointers borrow from `parameters`, which outlives the call. Their order is that of $1,
    // $2 and so on.
    for (const auto& parameter : parameters) values.push_back(parameter.c_str());
    // PQexec accepts several statements in one string, which the upgrade steps rely on;
    // PQexecParams accepts only one. The null types leave the server to infer them, and the last 0
    // asks for results as text, which Find parses.
    Answer answer(parameters.empty()
                      ? Pq().PQexec(connection_, sql.c_str())
                      : Pq().PQexecParams(connection_, sql.c_str(), static_cast<int>(values.size()),
                                          nullptr, values.data(), nullptr, nullptr, 0));
    // libpq returns a null result when it could not send the statement or ran out of memory; that
    // counts as a failure too.
    const ExecStatusType status = answer ? Pq().PQresultStatus(answer.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      return Refusal{"the class records' database: " + what + ": " + Message()};
    return answer;
  }

  std::string Message() const { return OneLine(Pq().PQerrorMessage(connection_)); }

  PGconn* connection_;
};

}  // namespace

Result<std::unique_ptr<Store>, Refusal> OpenPostgresqlStore(const std::string& url,
                                                            const std::string& password,
                                                            std::chrono::seconds answerWithin) {
  if (auto loaded = LoadLibpq(); !loaded) return Refusal{"records: " + loaded.error().Text()};
  char* why = nullptr;
  PQconninfoOption* options = Pq().PQconninfoParse(url.c_str(), &why);
  if (options == nullptr) {
    // The message is copied into the refusal before its memory is given back to libpq.
    Refusal refusal{"records: " + OneLine(why ? why : "not a PostgreSQL URL")};
    Pq().PQfreemem(why);
    return refusal;
  }
  bool hasPassword = false;
  // The array ends with an entry whose keyword is null. An empty password in the URL does not
  // count as one.
  for (PQconninfoOption* option = options; option->keyword; ++option)
    if (std::string_view(option->keyword) == "password" && option->val && *option->val)
      hasPassword = true;
  Pq().PQconninfoFree(options);
  if (hasPassword)
    return Refusal{"records: the URL may not hold the password; give it in a file or a credential"};
  // The URL's own settings win over the defaults before it; the password
  // comes after it, from its file.
  std::vector<std::pair<const char*, std::string>> settings{{"connect_timeout", kConnectSeconds},
                                                            {"application_name", "lessons"}};
  // The server wants milliseconds: 5 seconds become statement_timeout=5000. With zero no limit is
  // set, and a statement may run as long as it needs.
  if (answerWithin.count() > 0) {
    const auto milliseconds = std::chrono::milliseconds(answerWithin).count();
    settings.emplace_back("options", "-c statement_timeout=" + std::to_string(milliseconds));
    // Data the server no longer acknowledges, and its silence while a
    // statement runs, end the connection as well.
    settings.emplace_back("tcp_user_timeout", std::to_string(milliseconds));
    settings.emplace_back("keepalives_idle", kProbeSeconds);
    settings.emplace_back("keepalives_interval", kProbeSeconds);
  }
  settings.emplace_back("dbname", url);
  if (!password.empty()) settings.emplace_back("password", password);
  std::vector<const char*> keywords;
  std::vector<const char*> values;
  for (const auto& [keyword, value] : settings) {
    // These pointers lead into the strings of `settings`, which must not change or go away until
    // the connection is made.
    keywords.push_back(keyword);
    values.push_back(value.c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  // The 1 has libpq expand dbname as a connection string; with 0 the whole URL would be taken for
  // a database name.
  PGconn* connection = Pq().PQconnectdbParams(keywords.data(), values.data(), 1);
  if (Pq().PQstatus(connection) != CONNECTION_OK) {
    // The message belongs to the connection, so it is copied before PQfinish frees it. A failed
    // connection still has to be finished.
    Refusal refusal{"the class records' database: " + OneLine(Pq().PQerrorMessage(connection))};
    Pq().PQfinish(connection);
    return refusal;
  }
  // The server's notices ("already exists, skipping") are not the log's business.
  Pq().PQsetNoticeProcessor(
      connection, [](void*, const char*) {}, nullptr);
  // From here the store owns the connection, so a refusal from Prepare closes it as the store goes
  // out of scope.
  auto store = std::make_unique<PostgresqlStore>(connection);
  if (auto prepared = store->Prepare(); !prepared) return prepared.error();
  return std::unique_ptr<Store>(std::move(store));
}

}  // namespace console::records
