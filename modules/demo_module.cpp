// A stand-in lesson module: shows what a module finds when it starts, the
// keys waiting for it and the lesson record, then ends at the next key, as
// its last line says.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "console_link/record_file.h"
#include "services/screen.h"
#include "services/system.h"

namespace {

constexpr std::string_view kNoRecord = "(no lesson record)";
constexpr std::string_view kHowToEnd = "Press a key to end the lesson.";
constexpr char kCarriageReturn = '\r';
constexpr std::size_t kRowWidth = 40;

// Takes every key already waiting, before anything is drawn.
std::vector<std::string> CollectWaitingKeys() {
  std::vector<std::string> keys;
  for (std::string key = services::PollKey(); !key.empty(); key = services::PollKey()) {
    keys.push_back(key);
  }
  return keys;
}

std::string Code(char character) {
  return std::to_string(static_cast<unsigned char>(character));
}

// Printable characters as themselves, and the PC's accented letters and
// signs from code 128 up as the font draws them; control codes as "[N]".
std::string Readable(std::string_view bytes) {
  std::string text;
  for (const char character : bytes) {
    const auto code = static_cast<unsigned char>(character);
    if ((code >= ' ' && code <= '~') || code >= 128) {
      text += character;
    } else {
      text += "[" + Code(character) + "]";
    }
  }
  return text;
}

// One-character keys as Readable shows them, extended keys as "[0,SCAN]".
std::string ReadableKeys(const std::vector<std::string>& keys) {
  std::string text;
  for (const std::string& key : keys) {
    text += key.size() == 1 ? Readable(key) : "[" + Code(key[0]) + "," + Code(key[1]) + "]";
  }
  return text;
}

std::string RecordLine() {
  std::ifstream file{std::string(console_link::kLessonRecordFile), std::ios::binary};
  std::string line;
  if (!std::getline(file, line)) {
    return std::string(kNoRecord);
  }
  if (line.ends_with(kCarriageReturn)) {
    line.pop_back();
  }
  return line;
}

// The record in rows of at most `width` characters, each broken after a comma
// or a space, so no field, word or number is split; a piece longer than a row
// is cut.
std::vector<std::string> Rows(std::string_view text, std::size_t width) {
  std::vector<std::string> rows;
  while (text.size() > width) {
    std::size_t end = text.find_last_of(", ", width - 1);
    end = end == std::string_view::npos ? width : end + 1;
    rows.emplace_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  rows.emplace_back(text);
  return rows;
}

void AwaitKey() {
  while (services::PollKey().empty()) {
  }
}

}  // namespace

int main(int, char** argv) {
  services::StartProgram();
  const std::vector<std::string> keys = CollectWaitingKeys();
  services::SetGraphicsMode();
  services::PrintLine(std::filesystem::path(argv[0]).filename().string());
  // A full row already moves the cursor to the next row.
  for (const std::string& row : Rows(Readable(RecordLine()), kRowWidth))
    row.size() == kRowWidth ? services::Print(row) : services::PrintLine(row);
  services::PrintLine("Keys: " + ReadableKeys(keys));
  services::PrintLine("");
  services::PrintLine(kHowToEnd);
  AwaitKey();
  services::EndProgram();
}
