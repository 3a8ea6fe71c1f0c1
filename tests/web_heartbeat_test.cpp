#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "console/web/heartbeat.h"

namespace console::web {
namespace {

using namespace std::chrono_literals;

// Members beat together; one that a beat ends is not called; with none left the timer
// stops, so that the loop has nothing more to wait for.
TEST(WebHeartbeat, MembersBeatTogetherUntilNoneIsLeft) {
  boost::asio::io_context io;
  Heartbeat heartbeat(1ms);
  int firstBeats = 0, secondBeats = 0, thirdBeats = 0;
  Heartbeat::Id second = 0, third = 0;
  Heartbeat::Id first = heartbeat.Join(io.get_executor(), [&] {
    ++firstBeats;
    if (firstBeats == 1) heartbeat.Leave(second);
    if (firstBeats == 2) heartbeat.Leave(first);
  });
  second = heartbeat.Join(io.get_executor(), [&] { ++secondBeats; });
  third = heartbeat.Join(io.get_executor(), [&] {
    if (++thirdBeats == 3) heartbeat.Leave(third);
  });
  // run() returns only once no beat is waiting: it would wait for ever otherwise.
  io.run_for(10s);
  EXPECT_TRUE(io.stopped());
  EXPECT_EQ(firstBeats, 2);
  EXPECT_EQ(secondBeats, 0);
  EXPECT_EQ(thirdBeats, 3);

  // A member that joins later starts the beat again.
  io.restart();
  int lateBeats = 0;
  Heartbeat::Id late = 0;
  late = heartbeat.Join(io.get_executor(), [&] {
    heartbeat.Leave(late);
    ++lateBeats;
  });
  io.run_for(10s);
  EXPECT_TRUE(io.stopped());
  EXPECT_EQ(lateBeats, 1);
}

}  // namespace
}  // namespace console::web
