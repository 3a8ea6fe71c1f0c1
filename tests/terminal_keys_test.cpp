/*
 * Feeds raw terminal bytes to the key decoder and checks the PC key records that come out. Bytes
 * go in through Feed in chunks, as separate reads would deliver them; the decoder keeps an
 * unfinished sequence until more bytes complete it or FlushAfterTimeout settles it. One test runs
 * a table of sequences, each with a new decoder, and the other watches Holding as a sequence
 * grows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/keys.h"

namespace {

using console::terminal::KeyDecoder;
using console_link::KeyRecord;

// Says whether the wait for more bytes runs out after the last chunk. This decides what a lone
// escape means: with Nothing it stays held, with TimeoutPasses it becomes the Esc key.
enum class Then { Nothing, TimeoutPasses };

// Chunks are std::string so that one can hold a zero byte, as the ctrl+space case needs; a plain
// "\0" literal would turn into an empty string.
struct KeyCase {
  const char* label;
  std::vector<std::string> chunks;  // fed one after another, as separate reads
  Then then;
  std::vector<KeyRecord> expected;
};

// A key without a character has 0 in the first field and its scan code in the second.
KeyRecord Scan(int scan) {
  return {0, static_cast<std::uint8_t>(scan)};
}
// A key with a character has its code page 437 code first and no scan code, so é is 130 and not
// its Unicode value.
KeyRecord Code(int code) {
  return {static_cast<std::uint8_t>(code), 0};
}

TEST(TerminalKeys, DecodesByteSequencesIntoPcKeys) {
  // Literals such as "\x1b" "a" are split because a hex escape takes in every hex digit after it,
  // and "\x1ba" would be one character. In sequences with modifiers the parameter is 1 plus a sum
  // of shift 1, alt 2 and ctrl 4: 97;5 is ctrl+a and gives code 1, while 120;3 is alt+x and gives
  // scan code 45. Many cases of dropped input end in a plain x or another letter, to show that the
  // decoder swallows the sequence whole but not the key after it.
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
      {"f1 on the linux console", {"\x1b[[A"}, Then::Nothing, {Scan(59)}},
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
      {"keypad in application mode",
       {"\x1bOM\x1bOp\x1bOk"},
       Then::Nothing,
       {Code(13), Code('0'), Code('+')}},
      {"8-bit control sequence",
       {"\x9b"
        "A\x8fP"},
       Then::Nothing,
       {Scan(72), Scan(59)}},
      {"esc twice is esc, then a sequence", {"\x1b\x1b[B"}, Then::Nothing, {Code(27), Scan(80)}},
      {"esc O alone is alt+o", {"\x1bO"}, Then::TimeoutPasses, {Scan(24)}},
      {"esc [ alone is dropped", {"\x1b["}, Then::TimeoutPasses, {}},
      {"ctrl+space", {std::string(1, '\0')}, Then::Nothing, {Code(32)}},
      {"ctrl+a as CSI u", {"\x1b[97;5u"}, Then::Nothing, {Code(1)}},
      {"alt+x as CSI u", {"\x1b[120;3u"}, Then::Nothing, {Scan(45)}},
      {"shift+a as CSI u", {"\x1b[97;2u"}, Then::Nothing, {Code('A')}},
      {"ctrl+b as modifyOtherKeys", {"\x1b[27;5;98~"}, Then::Nothing, {Code(2)}},
      // Unknown and malformed sequences are dropped whole, and what follows is kept.
      {"intermediate byte before A", {"\x1b[$Ax"}, Then::Nothing, {Code('x')}},
      {"intermediate byte before F, H, P to S, Z",
       {"\x1b[ F\x1b[!H\x1b[#P\x1b[%Q\x1b[&R\x1b['S\x1b[/Zx"},
       Then::Nothing,
       {Code('x')}},
      {"8-bit control sequence with intermediate", {"\x9b)Dx"}, Then::Nothing, {Code('x')}},
      {"CSI u without parameters", {"\x1b[ux"}, Then::Nothing, {Code('x')}},
      {"CSI u with empty parameters", {"\x1b[;ux"}, Then::Nothing, {Code('x')}},
      {"CSI u past any character", {"\x1b[99999999999999999999ux"}, Then::Nothing, {Code('x')}},
      {"private marker before Z", {"\x1b[<Zx"}, Then::Nothing, {Code('x')}},
      {"too many parameters", {"\x1b[1;2;3;4;5;6Ax"}, Then::Nothing, {Code('x')}},
      {"sub-parameters", {"\x1b[97:65;2ux"}, Then::Nothing, {Code('x')}},
      {"unknown final byte", {"\x1b[5qx"}, Then::Nothing, {Code('x')}},
      {"control sequence broken by a new one", {"\x1b[12\x1b[A"}, Then::Nothing, {Scan(72)}},
      {"sequence cut by the timeout", {"\x1b[1;"}, Then::TimeoutPasses, {}},
      {"character cut by the timeout", {"\xc3"}, Then::TimeoutPasses, {}},
      {"character cut by another", {"\xc3x"}, Then::Nothing, {Code('x')}},
      {"overlong and stray bytes", {"\xc0\xaf\xe0\x80\xaf\xbfx"}, Then::Nothing, {Code('x')}},
      {"surrogate", {"\xed\xa0\x80x"}, Then::Nothing, {Code('x')}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A new decoder for each case keeps bytes held at the end of one from joining the next.
    KeyDecoder decoder;
    std::vector<KeyRecord> keys;
    // Keys are gathered over all the chunks, so a case does not say which read delivered them,
    // only their order.
    for (const std::string& chunk : c.chunks) {
      auto decoded = decoder.Feed(chunk);
      keys.insert(keys.end(), decoded.begin(), decoded.end());
    }
    // After the timeout nothing may stay held, whether the rest became a key or was dropped:
    // escape and O give alt+o, but escape and [ give nothing.
    if (c.then == Then::TimeoutPasses) {
      auto decoded = decoder.FlushAfterTimeout();
      keys.insert(keys.end(), decoded.begin(), decoded.end());
      EXPECT_FALSE(decoder.Holding());
    }
    // Compares the whole list, so an extra key fails the case as much as a missing one.
    EXPECT_EQ(keys, c.expected);
  }
}

// Follows one decoder through a down arrow sent byte by byte. It holds after the escape and after
// the bracket, and lets go once B completes the sequence; a caller can use this to know when a
// timeout matters.
TEST(TerminalKeys, HoldsOnlyWhatMayStillGoOn) {
  KeyDecoder decoder;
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
