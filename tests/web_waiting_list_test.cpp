/*
 * Tests the list of waiting connections, which keeps a limit in total and one for each address and
 * makes room by calling the drop callback of an older entry. The callbacks record who was dropped,
 * so order can be checked as well as number. The last two tests check how the limits are worked
 * out from the descriptors and from the most runs allowed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/web/waiting_list.h"

namespace {

using console::web::WaitingLimits;
using console::web::WaitingList;

// Connections come from the addresses in turn; the names of those dropped, in order.
std::vector<std::string> DroppedAfter(WaitingLimits limits, const std::vector<std::string>& from) {
  WaitingList list(limits);
  std::vector<std::string> dropped;
  for (std::size_t i = 0; i < from.size(); ++i) {
    // Address and position make the name, so the first connection from "a" is "a0" when it comes
    // first of all.
    std::string name = from[i] + std::to_string(i);
    list.Add(from[i], [&dropped, name] { dropped.push_back(name); });
  }
  EXPECT_LE(list.size(), limits.total);
  return dropped;
}

TEST(WebWaitingList, TheOldestMakesRoom) {
  struct Case {
    const char* label;
    // Total first, then the share of one address. In the flood case, {4, 2}, a3 drops a1, a4 drops
    // a2 and a5 drops a3, while b0 stays though it is the oldest.
    WaitingLimits limits;
    std::vector<std::string> from;
    std::vector<std::string> dropped;
  };
  const Case cases[] = {
      {"within the limits", {4, 2}, {"a", "b", "a", "b"}, {}},
      {"past the total: the oldest of all", {3, 3}, {"a", "b", "c", "d"}, {"a0"}},
      {"past one address's share: its own oldest", {4, 2}, {"a", "b", "a", "a"}, {"a0"}},
      {"a flood from one address leaves the others",
       {4, 2},
       {"b", "a", "a", "a", "a", "a"},
       {"a1", "a2", "a3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(DroppedAfter(c.limits, c.from), c.dropped);
  }
}

TEST(WebWaitingList, ALetInConnectionIsNeverDropped) {
  WaitingList list({2, 2});
  int dropped = 0;
  auto first = list.Add("a", [&] { ++dropped; });
  list.Remove(first);
  // Removing the same id again must do nothing. With the first gone, the two added next just fill
  // the share of 2, so no callback runs.
  list.Remove(first);
  list.Add("a", [&] { ++dropped; });
  list.Add("a", [&] { ++dropped; });
  EXPECT_EQ(dropped, 0);
  EXPECT_TRUE(list.DropOldest());
  EXPECT_TRUE(list.DropOldest());
  EXPECT_FALSE(list.DropOldest());
  EXPECT_EQ(dropped, 2);

  WaitingList other({2, 2});
  other.Add("a", [] {});
  other.Remove(WaitingList::Id{});
  EXPECT_EQ(other.size(), 1u) << "0, the id of what was never listed, is no connection's";
}

TEST(WebWaitingList, LimitsLeaveRoomWithinTheDescriptors) {
  for (std::size_t descriptors : {std::size_t{0}, std::size_t{64}, std::size_t{256},
                                  std::size_t{1024}, std::size_t{1048576}}) {
    SCOPED_TRACE(descriptors);
    WaitingLimits limits = console::web::WaitingLimitsFor(descriptors);
    EXPECT_GE(limits.total, limits.perAddress);
    EXPECT_GE(limits.perAddress, 2u);
    // With fewer descriptors the least share of 2 may outweigh the half, so the upper bound is
    // checked from 256 on.
    if (descriptors >= 256) {
      EXPECT_LE(limits.total, descriptors / 2);
    }
  }
}

// The wanted limits are a half and an eighth of the runs, rounded down but at least 1: 40 gives 20
// and 5, while 3 gives 1 and 1.
TEST(WebWaitingList, RunsWaitingForTheirPageLeavePlacesForStudents) {
  struct Case {
    int maxRuns;
    WaitingLimits want;
  } cases[] = {{1, {1, 1}}, {3, {1, 1}}, {40, {20, 5}}, {64, {32, 8}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxRuns);
    WaitingLimits limits = console::web::WaitingRunLimitsFor(c.maxRuns);
    EXPECT_EQ(limits.total, c.want.total);
    EXPECT_EQ(limits.perAddress, c.want.perAddress);
  }
}

}  // namespace
