/*
 * Reads one line of the launcher's lesson record into its fields, working from the end because the
 * name at the front may hold the very characters that separate fields. The helpers shorten a
 * shared view of the line step by step, so their order is the reverse of the field order. What is
 * left at last must be the quoted name. The topic and module tables then supply the menu letter
 * and module file.
 */
#include "console/records/lesson_record.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "console/common/utf8.h"
#include "console_link/lesson_topics.h"
#include "console_link/module_files.h"
#include "font/font.h"

namespace console::records {
namespace {

// An empty text passes, so callers check the length themselves. The cast matters: isdigit is
// undefined for a negative char.
bool Digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

bool DateText(std::string_view date) {
  return date.size() == 10 && date[2] == '-' && date[5] == '-' && Digits(date.substr(0, 2)) &&
         Digits(date.substr(3, 2)) && Digits(date.substr(6));
}

// Checks only which characters occur, not that they form a number: "1.5E-3" passes, and so does
// "--".
bool NumberText(std::string_view number) {
  return !number.empty() && number.find_first_not_of("0123456789.E-") == std::string_view::npos;
}

bool TopicText(std::string_view topic) {
  return !topic.empty() && std::all_of(topic.begin(), topic.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
  });
}

// Takes `"text"` off the end of `line`, where it ends with one.
std::optional<std::string_view> TakeQuotedFromEnd(std::string_view& line) {
  if (line.size() < 2 || line.back() != '"') return std::nullopt;
  // The search starts just before the closing quote, so that it finds the opening one. From
  // "A","B" this takes B and leaves "A", with its comma. On failure `line` is unchanged.
  const std::size_t open = line.rfind('"', line.size() - 2);
  if (open == std::string_view::npos) return std::nullopt;
  const std::string_view text = line.substr(open + 1, line.size() - open - 2);
  line = line.substr(0, open);
  return text;
}

bool TakeCommaFromEnd(std::string_view& line) {
  if (line.empty() || line.back() != ',') return false;
  line.remove_suffix(1);
  return true;
}

char LetterFor(std::string_view topic, std::string_view moduleFile) {
  const auto& topics = console_link::kLessonTopics;
  const auto found = std::find(topics.begin(), topics.end(), topic);
  // The topic's position is its letter: the third topic gives 'C'. The module table is asked only
  // when the topic is not in the list, and its '@' entries give no letter.
  if (found != topics.end()) return static_cast<char>('A' + (found - topics.begin()));
  for (const auto& module : console_link::kModuleFiles)
    if (module.name == moduleFile && module.letter != '@') return module.letter;
  return 0;
}

std::string_view ModuleFor(char letter) {
  for (const auto& module : console_link::kModuleFiles)
    if (module.letter == letter) return module.name;
  return {};
}

}  // namespace

std::optional<LessonRecord> ParseLessonRecord(std::string_view line, std::string_view moduleFile) {
  // Only a full CR LF is dropped. A lone LF would stay in the number, which NumberText then
  // refuses.
  if (line.ends_with("\r\n")) line.remove_suffix(2);
  const std::size_t lastComma = line.rfind(',');
  if (lastComma == std::string_view::npos) return std::nullopt;
  LessonRecord record;
  const std::string_view number = line.substr(lastComma + 1);
  line = line.substr(0, lastComma);
  const auto topic = TakeQuotedFromEnd(line);
  if (!topic || !TakeCommaFromEnd(line)) return std::nullopt;
  const auto date = TakeQuotedFromEnd(line);
  if (!date || !TakeCommaFromEnd(line)) return std::nullopt;
  // For "O"Neil, X","01-02-1990","ABC",45000.5 the rest is now "O"Neil, X" with its outer quotes.
  // Two characters are needed so that one quote cannot serve as both ends; an empty name is
  // accepted.
  if (line.size() < 2 || line.front() != '"' || line.back() != '"') return std::nullopt;
  if (!NumberText(number) || !TopicText(*topic) || !DateText(*date)) return std::nullopt;
  record.name = line.substr(1, line.size() - 2);
  record.date = *date;
  record.topic = *topic;
  record.startTime = number;
  record.letter = LetterFor(*topic, moduleFile);
  // With a letter known, the module comes from the table, even if the caller named another.
  record.moduleFile = record.letter != 0 ? ModuleFor(record.letter) : moduleFile;
  return record;
}

std::string NameText(std::string_view name) {
  std::string text;
  // The cast keeps bytes from 128 up as 128 to 255 where char is signed.
  for (const char byte : name)
    common::AppendUtf8(text, font::ToUnicode(static_cast<std::uint8_t>(byte)));
  return text;
}

}  // namespace console::records
