/*
 * Checks the packets of the channel, first as bytes through Encode and Decode, then over a socket
 * pair through SendPacket and ReceivePackets. A packet is a variant, so its index tells the kind,
 * and bytes that fit no kind give no packet.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "console/web/channel.h"

namespace console::web {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(WebChannel, EachKindReadsBackAsItWasSent) {
  PackedPicture picture{};
  // Marks at both ends of an otherwise empty picture show a byte lost at either.
  picture[0] = 0xC0;
  picture[kPackedSize - 1] = 0x03;
  common::ScreenLines text;
  text.rows[2] = "Name: Añ";
  text.cursor = common::Cell{2, 8};
  struct Case {
    const char* label;
    ChannelPacket packet;
  } cases[] = {
      {"the whole picture", picture},
      {"a beep", ChannelBeep{}},
      {"keys, a character's and a key's without one",
       ChannelKeys{0x01020304, {{'a', 0x1E}, {0, 0x48}}}},
      {"no keys", ChannelKeys{}},
      {"the failure's sentence", ChannelFailure{"The program stopped: error 53."}},
      {"the text and its cursor", text},
      {"what the host keeps", ChannelKept{0x01020304, "0123456789abcdef0123456789abcdef"}},
      {"the end", ChannelEnd{}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    Bytes bytes = Encode(test.packet);
    ASSERT_LE(bytes.size(), kMaxChannelMessage);
    auto read = Decode(bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->index(), test.packet.index());
    // Comparing the bytes encoded again needs no equality for each packet type. The number
    // 0x01020304 has four different bytes, so one read in reverse order would show here.
    EXPECT_EQ(Encode(*read), bytes);
  }
}

TEST(WebChannel, PacketsOfNoKnownShapeAreNotRead) {
  Bytes picture = Encode(PackedPicture{});
  struct Case {
    const char* label;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"of no known kind", {0x01, 1, 2}},
      {"a picture cut short", Bytes(picture.begin(), picture.end() - 1)},
      {"text without its cursor", {static_cast<std::uint8_t>(ChannelMessage::Text), 0xFF}},
      {"what is kept, without its whole key number",
       {static_cast<std::uint8_t>(ChannelMessage::Kept), 0, 0, 1}},
      {"keys without their whole number", {static_cast<std::uint8_t>(ChannelMessage::Keys), 0, 1}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    EXPECT_FALSE(Decode(test.bytes));
  }
  // Half a key record left over is passed over; the whole ones before it are read.
  auto keys =
      Decode(Bytes{static_cast<std::uint8_t>(ChannelMessage::Keys), 0, 0, 0, 7, 'a', 0x1E, 'b'});
  ASSERT_TRUE(keys);
  // The four bytes after the kind are the number, highest first: 0, 0, 0, 7 is 7.
  EXPECT_EQ(std::get<ChannelKeys>(*keys).number, 7u);
  EXPECT_EQ(std::get<ChannelKeys>(*keys).keys, (std::vector<console_link::KeyRecord>{{'a', 0x1E}}));
}

TEST(WebChannel, ReceivesWhatIsWaitingUntilTheOtherEndCloses) {
  int ends[2];
  // SOCK_SEQPACKET keeps message borders, so one send arrives as one packet.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
  ASSERT_TRUE(SendPacket(ends[0], ChannelBeep{}, SendMode::Wait));
  Bytes unknown{0x01};
  // Sent raw, because no ChannelPacket stands for an unknown kind; the receiver must pass over it
  // and still deliver the failure behind it.
  ASSERT_EQ(::send(ends[0], unknown.data(), unknown.size(), 0), 1);
  ASSERT_TRUE(SendPacket(ends[0], ChannelFailure{"gone"}, SendMode::DropFull));
  std::vector<std::size_t> kinds;
  auto take = [&kinds](ChannelPacket packet) { kinds.push_back(packet.index()); };
  EXPECT_TRUE(ReceivePackets(ends[1], take));
  // Places in the variant: 1 is the beep and 3 the failure, so reordering the alternatives of
  // ChannelPacket breaks this line.
  EXPECT_EQ(kinds, (std::vector<std::size_t>{1, 3}));
  ::close(ends[0]);
  EXPECT_FALSE(ReceivePackets(ends[1], take));
  ::close(ends[1]);
}

}  // namespace
}  // namespace console::web
