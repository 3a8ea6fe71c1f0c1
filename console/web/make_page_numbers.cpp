// Writes the numbers the page and the tests' web client share with the
// console, from the console's own headers: the message kinds, the palette,
// and the PC keyboard's codes the page sends.
// Usage: make_page_numbers <numbers.js> <page_numbers.py>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <span>
#include <string_view>

#include "console/web/page_protocol.h"
#include "console/web/text_message.h"
#include "console_link/palette.h"
#include "console_link/pc_keys.h"

namespace {

using console::web::ClassRunState;
using console::web::KeyMessage;
using console::web::PageMessage;
using console_link::Scan;

// One constant of the generated files. The name is written out bare, without quotes, so it has to
// be a valid identifier in JavaScript or Python, whichever the table is written to.
struct Named {
  std::string_view name;
  int number;
};

// A scoped enum does not turn into an int by itself. One overload for each enum keeps the tables
// short and still constexpr.
constexpr int N(PageMessage kind) {
  return static_cast<int>(kind);
}
constexpr int N(KeyMessage kind) {
  return static_cast<int>(kind);
}
constexpr int N(Scan scan) {
  return static_cast<int>(scan);
}

// The kinds by the names the page gives them: MESSAGE for the run's own
// messages, RESUME for those of coming back to it.
constexpr Named kMessage[] = {
    {"picture", N(PageMessage::Picture)}, {"beep", N(PageMessage::Beep)},
    {"end", N(PageMessage::End)},         {"screenText", N(PageMessage::Text)},
    {"watched", N(PageMessage::Watched)}, {"records", N(KeyMessage::Records)},
    {"text", N(KeyMessage::Text)},        {"screenChanges", N(PageMessage::TextChanges)}};
// Kinds of both directions stand side by side, and the two enums number theirs separately: welcome
// and hello are both 16, taken and numbered both 17. A number therefore names a kind only together
// with who sent it.
constexpr Named kResume[] = {
    {"frame", N(PageMessage::Frame)},         {"welcome", N(PageMessage::Welcome)},
    {"taken", N(PageMessage::Taken)},         {"elsewhere", N(PageMessage::Elsewhere)},
    {"heartbeat", N(PageMessage::Heartbeat)}, {"hello", N(KeyMessage::Hello)},
    {"numbered", N(KeyMessage::Numbered)},    {"goodbye", N(KeyMessage::Goodbye)}};

// The browser's names of the keys without a character, and of those that type
// a control character.
constexpr Named kClass[] = {{"run", N(PageMessage::ClassRun)},
                            {"picture", N(PageMessage::ClassPicture)},
                            {"text", N(PageMessage::ClassText)},
                            {"heartbeat", N(PageMessage::Heartbeat)},
                            {"watch", N(KeyMessage::Watch)},
                            {"live", static_cast<int>(ClassRunState::Live)},
                            {"lost", static_cast<int>(ClassRunState::Lost)},
                            {"ended", static_cast<int>(ClassRunState::Ended)}};
// Spelled as the browser spells them, "PageUp" and not "PgUp": a key looked up under another
// spelling would not be found.
constexpr Named kScan[] = {{"ArrowUp", N(Scan::Up)},     {"ArrowDown", N(Scan::Down)},
                           {"ArrowLeft", N(Scan::Left)}, {"ArrowRight", N(Scan::Right)},
                           {"Home", N(Scan::Home)},      {"End", N(Scan::End)},
                           {"PageUp", N(Scan::PgUp)},    {"PageDown", N(Scan::PgDn)},
                           {"Insert", N(Scan::Ins)},     {"Delete", N(Scan::Del)},
                           {"F1", N(Scan::F1)},          {"F2", N(Scan::F2)},
                           {"F3", N(Scan::F3)},          {"F4", N(Scan::F4)},
                           {"F5", N(Scan::F5)},          {"F6", N(Scan::F6)},
                           {"F7", N(Scan::F7)},          {"F8", N(Scan::F8)},
                           {"F9", N(Scan::F9)},          {"F10", N(Scan::F10)},
                           {"F11", N(Scan::F11)},        {"F12", N(Scan::F12)}};
// These are character codes, where kScan holds scan codes; a key record has a byte for each.
constexpr Named kControl[] = {{"Enter", console_link::kEnterCode},
                              {"Escape", console_link::kEscCode},
                              {"Backspace", console_link::kBackspaceCode},
                              {"Tab", console_link::kTabCode}};

// Writes one line of JavaScript, such as `const RESUME = { frame: 6, welcome: 16, taken: 17 };`
// for three fields. The separator starts as a space and becomes a comma after the first field, so
// none trails the last.
void WriteObject(std::ostream& out, std::string_view name, std::span<const Named> fields) {
  out << "const " << name << " = {";
  const char* between = " ";
  for (const Named& field : fields) {
    out << between << field.name << ": " << field.number;
    between = ", ";
  }
  out << " };\n";
}

// Writes plain top-level constants and no exports: the names land directly in the scope of
// whatever script takes the text in, and renaming one here breaks the code that uses it there.
void WritePage(std::ostream& out) {
  out << "// The numbers the page shares with the console, made from its headers by the build.\n";
  // The canvas stores RGBA bytes, read here as one little-endian word.
  out << "const PALETTE = [";
  for (const auto& colour : console_link::kPalette) {
    // Alpha comes first in the number, then blue, green and red, because the lowest byte is stored
    // first. Red 170, green 85, blue 0 become 0xff0055aa, which lies in memory as aa 55 00 ff:
    // red, green, blue, opaque.
    char word[16];
    std::snprintf(word, sizeof word, "0xff%02x%02x%02x", colour.b, colour.g, colour.r);
    // The first entry is known by its address, so the loop has to go by reference; the address of
    // a copy would never match, and the list would start with a comma.
    out << (&colour == console_link::kPalette ? "" : ", ") << word;
  }
  out << "];\n";
  WriteObject(out, "SCAN", kScan);
  WriteObject(out, "CONTROL", kControl);
  out << "// The scan codes of the letter keys A to Z, as Alt+letter reports them.\n";
  out << "const LETTER_SCAN = [";
  for (const Scan& scan : console_link::kLetterScan)
    out << (&scan == console_link::kLetterScan ? "" : ", ") << N(scan);
  out << "];\n";
  WriteObject(out, "MESSAGE", kMessage);
  WriteObject(out, "RESUME", kResume);
  WriteObject(out, "CLASS", kClass);
  // The conversion to int makes the stream print digits; a byte-sized integer would go out as a
  // character.
  out << "const NO_ROW = " << int{console::web::kNoCursor} << ";\n";
  out << "const ASK_TEXT_CHANGES = \"" << console::web::kAskTextChanges << "\";\n";
}

// Writes Python assignments, one to a line, such as `WELCOME = 16`. The client gets no palette and
// no key codes, and its kinds share one flat set of names, so PICTURE and RECORDS are both 1
// without clashing.
void WriteClient(std::ostream& out) {
  out << "# The message kinds the web client shares with the console, made from its headers by "
         "the build.\n";
  // Filled by hand, like the page's tables: a kind added to the protocol header reaches neither
  // output until it is named in both places.
  const Named kinds[] = {{"PICTURE", N(PageMessage::Picture)},
                         {"BEEP", N(PageMessage::Beep)},
                         {"END", N(PageMessage::End)},
                         {"SCREEN_TEXT", N(PageMessage::Text)},
                         {"SCREEN_CHANGES", N(PageMessage::TextChanges)},
                         {"WELCOME", N(PageMessage::Welcome)},
                         {"TAKEN", N(PageMessage::Taken)},
                         {"ELSEWHERE", N(PageMessage::Elsewhere)},
                         {"HEARTBEAT", N(PageMessage::Heartbeat)},
                         {"WATCHED", N(PageMessage::Watched)},
                         {"FRAME", N(PageMessage::Frame)},
                         {"CLASS_RUN", N(PageMessage::ClassRun)},
                         {"CLASS_PICTURE", N(PageMessage::ClassPicture)},
                         {"CLASS_TEXT", N(PageMessage::ClassText)},
                         {"WATCH", N(KeyMessage::Watch)},
                         {"RECORDS", N(KeyMessage::Records)},
                         {"TEXT", N(KeyMessage::Text)},
                         {"HELLO", N(KeyMessage::Hello)},
                         {"NUMBERED", N(KeyMessage::Numbered)},
                         {"GOODBYE", N(KeyMessage::Goodbye)}};
  for (const Named& kind : kinds) out << kind.name << " = " << kind.number << "\n";
  out << "ASK_TEXT_CHANGES = \"" << console::web::kAskTextChanges << "\"\n";
}

// Replaces what the file held. A path that cannot be opened leaves the stream failed, the writes
// then do nothing, and the check at the end reports it.
bool Write(const char* path, void (*write)(std::ostream&)) {
  std::ofstream out(path);
  write(out);
  // Closed before the check, since buffered text may reach the disk only now: a full disk can show
  // up here and not during the writes.
  out.close();
  if (!out) std::cerr << path << ": cannot be written\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_page_numbers <numbers.js> <page_numbers.py>\n";
    return 2;
  }
  // The second file is tried only once the first is written, and a failure there leaves the first
  // in place. Either failure exits with 1, a wrong call with 2, so a build step can stop on it.
  return Write(argv[1], WritePage) && Write(argv[2], WriteClient) ? 0 : 1;
}
