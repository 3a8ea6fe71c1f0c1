// Writes and reads the class records as a server and `console --records` do,
// for the end-to-end tests of the CSV and of PostgreSQL.
//   records-tool add PLACE SERVER [PASSWORD_FILE] < names, one a line, as code page 437 bytes
//   records-tool csv|table PLACE [PASSWORD_FILE]
// PLACE is a folder for SQLite or a postgresql:// URL.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "console/records/command.h"
#include "console/records/writer.h"

namespace {

console::records::StorePlace PlaceOf(std::string place, const char* passwordFile) {
  console::records::StorePlace where;
  if (place.starts_with("postgresql://"))
    where.records = place;
  else
    where.folder = place;
  if (passwordFile) where.passwordFile = passwordFile;
  return where;
}

int Add(const console::records::StorePlace& place, const std::string& server) {
  auto store = console::records::OpenStore(place);
  if (!store) {
    std::cerr << "records-tool: " << store.error().text << '\n';
    return 1;
  }
  console::records::RecordWriter writer(std::move(*store), {});
  std::string name;
  for (int run = 1; std::getline(std::cin, name); ++run) {
    const std::string line = '"' + name + "\",\"12-24-2026\",\"Osmosis\",45258.60641311453\r\n";
    auto record = console::records::ParseLessonRecord(line);
    if (!record) {
      std::cerr << "records-tool: no record: " << line;
      return 1;
    }
    writer.Add(console::records::MakeClassRecord(
        console::records::RecordKey(server + "/" + std::to_string(run), line), *record,
        console::records::Clock::now(), run, server));
  }
  return writer.WaitUntilWritten(std::chrono::seconds(30)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: records-tool add|csv|table PLACE [SERVER] [PASSWORD_FILE]\n";
    return 2;
  }
  const std::string action = argv[1];
  if (action == "add" && argc >= 4)
    return Add(PlaceOf(argv[2], argc > 4 ? argv[4] : nullptr), argv[3]);
  console::records::RecordsCommand command;
  command.place = PlaceOf(argv[2], argc > 3 ? argv[3] : nullptr);
  command.table = action == "table";
  return console::records::RunRecordsCommand(command, std::cout, std::cerr);
}
