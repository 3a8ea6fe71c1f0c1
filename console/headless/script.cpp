/*
 * Turns the script's text into ScriptLine actions for a run to carry out later. ParseScript cuts
 * the text into lines and each line into a command and its rest, and ParseLine turns those into
 * keys, a wait, a clock setting or a snapshot through the small parsers above it. What they do not
 * understand comes back as a Refusal; ParseScript adds the line number and stops there, so a
 * caller gets the whole script or one error.
 */
#include "console/headless/script.h"

#include <charconv>
#include <optional>
#include <utility>

#include "console/common/utf8.h"
#include "console_link/pc_keys.h"
#include "console_link/system_error.h"
#include "font/font.h"

namespace console::headless {
namespace {

using console_link::KeyRecord;
using console_link::Refusal;
using console_link::Result;

// The carriage return is here so that lines ending in \r\n read the same as those ending in \n.
constexpr std::string_view kBlanks = " \t\r";

std::string_view Trim(std::string_view s) {
  auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// The rest of a line without its comment.
std::string_view Uncommented(std::string_view s) {
  return Trim(s.substr(0, s.find('#')));
}

// Looks a key up by its exact name, case included: first in the table, then as F1 to F12, then as
// Ctrl or Alt with one capital letter.
std::optional<KeyRecord> NamedKey(std::string_view name) {
  using console_link::CodeKey;
  using console_link::Scan;
  using console_link::ScanKey;
  static const std::pair<std::string_view, KeyRecord> kNames[] = {
      {"Enter", CodeKey(console_link::kEnterCode)},
      {"Esc", CodeKey(console_link::kEscCode)},
      {"Backspace", CodeKey(console_link::kBackspaceCode)},
      {"Tab", CodeKey(console_link::kTabCode)},
      {"Space", CodeKey(console_link::kSpaceCode)},
      {"Shift+Space", CodeKey(console_link::kSpaceCode)},
      {"Left", ScanKey(Scan::Left)},
      {"Right", ScanKey(Scan::Right)},
      {"Up", ScanKey(Scan::Up)},
      {"Down", ScanKey(Scan::Down)},
      {"Home", ScanKey(Scan::Home)},
      {"End", ScanKey(Scan::End)},
      {"PgUp", ScanKey(Scan::PgUp)},
      {"PgDn", ScanKey(Scan::PgDn)},
      {"Ins", ScanKey(Scan::Ins)},
      {"Del", ScanKey(Scan::Del)},
  };
  for (const auto& [keyName, key] : kNames)
    if (name == keyName) return key;
  if (name.size() >= 2 && name[0] == 'F') {
    int n = 0;
    auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
    // The number must fill the rest of the name, so F1x is refused just as F13 is.
    if (ec == std::errc() && end == name.data() + name.size() && n >= 1 && n <= 12)
      return ScanKey(console_link::FunctionKeyScan(n));
  }
  auto letter = [&](std::string_view prefix) -> int {
    if (name.size() != prefix.size() + 1 || !name.starts_with(prefix)) return -1;
    char c = name.back();
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
  };
  // Control codes count from 1: Ctrl+C has i = 2 and gives code 3.
  if (int i = letter("Ctrl+"); i >= 0) return CodeKey(static_cast<std::uint8_t>(i + 1));
  if (int i = letter("Alt+"); i >= 0) return ScanKey(console_link::kLetterScan[i]);
  return std::nullopt;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The quoted text of a type line, as keys; `rest` is left after the closing quote.
Result<std::vector<KeyRecord>, Refusal> QuotedKeys(std::string_view s, std::string_view& rest) {
  if (s.empty() || s[0] != '"') return Refusal{"type needs a quoted text"};
  std::vector<KeyRecord> keys;
  auto add = [&](int code) { keys.push_back({static_cast<std::uint8_t>(code), 0}); };
  for (std::size_t i = 1; i < s.size();) {
    char c = s[i];
    if (c == '"') {
      rest = s.substr(i + 1);
      return keys;
    }
    if (c != '\\') {
      std::size_t at = i;
      // NextUtf8 moves `i` on even when it finds no valid character, so the column is taken from
      // `at`.
      auto character = console::common::NextUtf8(s, i);
      auto code = character ? font::FromUnicode(*character) : std::nullopt;
      if (!code || *code == 0)
        return Refusal{"no key types the character at column " + std::to_string(at + 1)};
      add(*code);
      continue;
    }
    if (i + 1 >= s.size()) break;
    char e = s[i + 1];
    i += 2;
    switch (e) {
      case 'r':
        add(console_link::kEnterCode);
        break;
      case 'e':
        add(console_link::kEscCode);
        break;
      case 'b':
        add(console_link::kBackspaceCode);
        break;
      case 't':
        add(console_link::kTabCode);
        break;
      case '"':
        add('"');
        break;
      case '\\':
        add('\\');
        break;
      case 'x': {
        // Bounds are checked before each digit, as the text may end inside the escape. \x1b gives
        // high 1 and low 11, so code 27; \x00 is refused.
        int high = i < s.size() ? HexDigit(s[i]) : -1;
        int low = i + 1 < s.size() ? HexDigit(s[i + 1]) : -1;
        if (high < 0 || low < 0 || high * 16 + low == 0)
          return Refusal{"\\x needs two hex digits for a code from 1 to 255"};
        add(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return Refusal{std::string("unknown escape \\") + e};
    }
  }
  return Refusal{"the text has no closing quote"};
}

// Takes a number only if it fills the whole text; a sign, an empty text or an overflow fails.
// `ticks` can hold an out-of-range number after a false return, so it counts only on true.
bool ParseTicks(std::string_view text, std::uint32_t& ticks) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ticks);
  return ec == std::errc() && end == text.data() + text.size() &&
         ticks < console_link::kTicksPerDay;
}

// The ending alone picks the format, in small letters: shot.png is taken and shot.PNG refused.
std::optional<SnapshotFormat> FormatOf(std::string_view file) {
  if (file.ends_with(".png")) return SnapshotFormat::Png;
  if (file.ends_with(".pixels")) return SnapshotFormat::Pixels;
  if (file.ends_with(".text")) return SnapshotFormat::Text;
  return std::nullopt;
}

Result<ScriptLine::Action, Refusal> ParseLine(std::string_view command, std::string_view rest) {
  if (command == "type") {
    // The type line is read before Uncommented cuts `rest`, because a '#' inside the quotes is
    // text: type "a#b" # note gives three keys.
    std::string_view after;
    auto keys = QuotedKeys(rest, after);
    if (!keys) return keys.error();
    if (!Uncommented(after).empty()) return Refusal{"unexpected text after the quoted text"};
    return ScriptLine::Action{TypeKeys{std::move(*keys)}};
  }
  rest = Uncommented(rest);
  if (command == "key") {
    auto key = NamedKey(rest);
    if (!key) return Refusal{"unknown key name '" + std::string(rest) + "'"};
    return ScriptLine::Action{TypeKeys{{*key}}};
  }
  if (command == "wait") {
    static const std::pair<std::string_view, WaitFor> kWaits[] = {{"input", WaitFor::Input},
                                                                  {"pause", WaitFor::Pause},
                                                                  {"start", WaitFor::Start},
                                                                  {"end", WaitFor::End}};
    for (const auto& [name, what] : kWaits)
      if (rest == name) return ScriptLine::Action{Wait{what}};
    return Refusal{"wait takes input, pause, start or end"};
  }
  if (command == "clock") {
    auto space = rest.find_first_of(kBlanks);
    SetClock set;
    // The order of these tests matters: substr would throw on npos, so a missing blank has to be
    // caught first. Trim lets several blanks stand before the ticks.
    if (space == std::string_view::npos ||
        !console::host::ParseDate(rest.substr(0, space), set.reading.date) ||
        !ParseTicks(Trim(rest.substr(space)), set.reading.ticks))
      return Refusal{"clock takes YYYY-MM-DD and a tick count from 0 to 1573039"};
    return ScriptLine::Action{set};
  }
  if (command == "snapshot") {
    auto format = FormatOf(rest);
    if (!format) return Refusal{"snapshot takes a file ending in .png, .pixels or .text"};
    // `rest` is not split at blanks, so a file name may contain them, though not a '#'.
    return ScriptLine::Action{Snapshot{std::string(rest), *format}};
  }
  return Refusal{"unknown command '" + std::string(command) + "'"};
}

}  // namespace

std::string ScriptError::Text() const {
  return "script line " + std::to_string(line) + ": " + message;
}

Result<Script, ScriptError> ParseScript(std::string_view text) {
  Script script;
  int number = 0;
  while (!text.empty()) {
    // Blank and comment lines are counted too, so the number matches the line in the file.
    ++number;
    auto newline = text.find('\n');
    std::string_view line = Trim(text.substr(0, newline));
    // The last line may lack a newline. npos + 1 would wrap to 0 and leave `text` as it was, so
    // the loop would never end.
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    if (line.empty() || line[0] == '#') continue;
    auto space = line.find_first_of(kBlanks);
    std::string_view command = line.substr(0, space);
    std::string_view rest = space == std::string_view::npos ? "" : Trim(line.substr(space));
    auto parsed = ParseLine(command, rest);
    if (!parsed) return ScriptError{number, parsed.error().Text()};
    script.push_back({number, std::move(*parsed)});
  }
  return script;
}

}  // namespace console::headless
