/*
 * Exercises the counting of open connections, per address and overall. Taking a place gives either
 * a slot or nothing plus a reason, and a slot returns its place when it is destroyed. The first
 * two tests fill the caps while a vector keeps the slots alive, look at the reason for the next
 * refusal, then drop slots and read the counts again. The last test compares the room worked out
 * from an open files limit with the default connection cap.
 */
#include <gtest/gtest.h>

#include <vector>

#include "serve/net/net.h"

namespace {

TEST(ConnectionCounts, EachCapRefusesWithItsReasonAndASlotGivesItsPlaceBack) {
  const auto counts = std::make_shared<ConnectionCounts>(3, 2);
  ConnectionRefusal refused{};
  std::vector<ConnectionSlot> held;
  for (const char* address : {"10.0.0.1", "10.0.0.1"}) {
    auto slot = counts->take(address, refused);
    ASSERT_TRUE(slot);
    held.push_back(std::move(*slot));
  }
  // Two of three places are in use, so just the address's own cap of 2 can refuse here.
  EXPECT_FALSE(counts->take("10.0.0.1", refused));
  EXPECT_EQ(refused, ConnectionRefusal::address);
  auto other = counts->take("10.0.0.2", refused);
  ASSERT_TRUE(other);
  EXPECT_FALSE(counts->take("10.0.0.3", refused));
  EXPECT_EQ(refused, ConnectionRefusal::overall);
  EXPECT_EQ(counts->total(), 3u);

  held.pop_back();  // a moved slot gives its place back once, from where it ended up
  EXPECT_EQ(counts->total(), 2u);
  EXPECT_EQ(counts->of("10.0.0.1"), 1u);
  EXPECT_TRUE(counts->take("10.0.0.1", refused));  // and given back at once, as a temporary
  other.reset();
  EXPECT_EQ(counts->of("10.0.0.2"), 0u);
  EXPECT_EQ(counts->refusal("10.0.0.3"), ConnectionRefusal::none);
}

TEST(ConnectionCounts, AnUncappedAddressCountsOnlyTowardsTheOverallCap) {
  const auto counts = std::make_shared<ConnectionCounts>(3, 1, trustedProxyPeer);
  ConnectionRefusal refused{};
  std::vector<ConnectionSlot> held;
  for (int i = 0; i < 3; ++i) {
    auto slot = counts->take("127.0.0.1", refused);
    ASSERT_TRUE(slot) << i;
    held.push_back(std::move(*slot));
  }
  EXPECT_FALSE(counts->take("127.0.0.1", refused));
  EXPECT_EQ(refused, ConnectionRefusal::overall);
  held.pop_back();
  ASSERT_TRUE(counts->take("10.0.0.1", refused));
  EXPECT_EQ(counts->refusal("10.0.0.1"), ConnectionRefusal::none) << "given back with the slot";
}

TEST(ConnectionCounts, TheUnitsOpenFilesLimitLeavesTheDefaultCapWhole) {
  const int defaultMaxPlayersForRoom = ServerOptions{}.maxPlayers;
  EXPECT_GE(connectionRoom(65536, defaultMaxPlayersForRoom), std::uint64_t{defaultMaxConnections});
  EXPECT_LT(connectionRoom(1024, defaultMaxPlayersForRoom), std::uint64_t{defaultMaxConnections});
  EXPECT_EQ(connectionRoom(512, defaultMaxPlayersForRoom), 0u) << "none rather than a wrap";
}

}  // namespace
