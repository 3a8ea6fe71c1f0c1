#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/keys.h"

namespace {

using console::link::KeyRecord;
using console::terminal::KeyDecoder;

enum class Then { Nothing, TimeoutPasses };

struct KeyCase {
  const char* label;
  std::vector<std::string> chunks;  // fed one after another, as separate reads
  Then then;
  std::vector<KeyRecord> expected;
  const char* term = "xterm";
};

KeyRecord Scan(int scan) {
  return {0, static_cast<std::uint8_t>(scan)};
}
KeyRecord Code(int code) {
  return {static_cast<std::uint8_t>(code), 0};
}

TEST(TerminalKeys, DecodesByteSequencesIntoPcKeys) {
  const KeyCase cases[] = {
      {"up", {"\x1b[A"}, Then::Nothing, {Scan(72)}},
      {"up, application mode", {"\x1bOA"}, Then::Nothing, {Scan(72)}},
      {"down left right", {"\x1b[B\x1b[D\x1b[C"}, Then::Nothing, {Scan(80), Scan(75), Scan(77)}},
      {"ctrl+up as up", {"\x1b[1;5A"}, Then::Nothing, {Scan(72)}},
      {"home", {"\x1b[H"}, Then::Nothing, {Scan(71)}},
      {"home, vt220 style", {"\x1b[1~"}, Then::Nothing, {Scan(71)}},
      {"end", {"\x1bOF"}, Then::Nothing, {Scan(79)}},
      {"end, vt220 style", {"\x1b[4~"}, Then::Nothing, {Scan(79)}},
      {"pgup pgdn", {"\x1b[5~\x1b[6~"}, Then::Nothing, {Scan(73), Scan(81)}},
      {"ins del", {"\x1b[2~\x1b[3~"}, Then::Nothing, {Scan(82), Scan(83)}},
      {"f1 f4", {"\x1bOP\x1bOS"}, Then::Nothing, {Scan(59), Scan(62)}},
      {"f5 f10", {"\x1b[15~\x1b[21~"}, Then::Nothing, {Scan(63), Scan(68)}},
      {"f11 f12", {"\x1b[23~\x1b[24~"}, Then::Nothing, {Scan(133), Scan(134)}},
      {"f1 on the linux console", {"\x1b[[A"}, Then::Nothing, {Scan(59)}, "linux"},
      {"f13 has no pc key", {"\x1b[25~"}, Then::Nothing, {}},
      {"alt+q alt+m", {"\x1bq\x1bM"}, Then::Nothing, {Scan(16), Scan(50)}},
      {"alt+a alt+z",
       {"\x1b"
        "a\x1bz"},
       Then::Nothing,
       {Scan(30), Scan(44)}},
      {"alt+digit has no pc key",
       {"\x1b"
        "1"},
       Then::Nothing,
       {}},
      {"ctrl+a ctrl+z", {"\x01\x1a"}, Then::Nothing, {Code(1), Code(26)}},
      {"enter", {"\r"}, Then::Nothing, {Code(13)}},
      {"tab, shift+tab", {"\t\x1b[Z"}, Then::Nothing, {Code(9), Scan(15)}},
      {"backspace as del", {"\x7f"}, Then::Nothing, {Code(8)}},
      {"backspace as ctrl+h", {"\x08"}, Then::Nothing, {Code(8)}},
      {"text", {"Hi 7!"}, Then::Nothing, {Code('H'), Code('i'), Code(' '), Code('7'), Code('!')}},
      {"accented letters in code page 437", {"é", "ü"}, Then::Nothing, {Code(130), Code(129)}},
      {"character split across reads", {"\xc3", "\xa9"}, Then::Nothing, {Code(130)}},
      {"character outside code page 437", {"€x"}, Then::Nothing, {Code('x')}},
      {"esc waits for what follows", {"\x1b"}, Then::Nothing, {}},
      {"esc alone after the timeout", {"\x1b"}, Then::TimeoutPasses, {Code(27)}},
      {"esc, then the rest of a sequence", {"\x1b", "[A"}, Then::Nothing, {Scan(72)}},
      {"sequence split mid-way", {"\x1b[1", "5~"}, Then::Nothing, {Scan(63)}},
      {"graphics reply is no key", {"\x1b_Gi=31;OK\x1b\\x"}, Then::Nothing, {Code('x')}},
      {"graphics reply across reads",
       {"\x1b", "_Gi=31;O", "K\x1b", "\\y"},
       Then::Nothing,
       {Code('y')}},
      {"unfinished graphics reply dropped", {"\x1b_Gi=31"}, Then::TimeoutPasses, {}},
      {"device attributes reply is no key", {"\x1b[?62;4cz"}, Then::Nothing, {Code('z')}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.label);
    KeyDecoder decoder(c.term);
    std::vector<KeyRecord> keys;
    for (const std::string& chunk : c.chunks) {
      auto decoded = decoder.Feed(chunk);
      keys.insert(keys.end(), decoded.begin(), decoded.end());
    }
    if (c.then == Then::TimeoutPasses) {
      auto decoded = decoder.FlushAfterTimeout();
      keys.insert(keys.end(), decoded.begin(), decoded.end());
      EXPECT_FALSE(decoder.Holding());
    }
    EXPECT_EQ(keys, c.expected);
  }
}

TEST(TerminalKeys, HoldsOnlyWhatMayStillGoOn) {
  KeyDecoder decoder("xterm");
  decoder.Feed("a");
  EXPECT_FALSE(decoder.Holding());
  decoder.Feed("\x1b");
  EXPECT_TRUE(decoder.Holding());
  decoder.Feed("[");
  EXPECT_TRUE(decoder.Holding());
  decoder.Feed("B");
  EXPECT_FALSE(decoder.Holding());
}

}  // namespace
