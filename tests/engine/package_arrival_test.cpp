#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "engine/package_arrival.h"

namespace {

// How attempts and blocks reach the arrival, and whether what arrived still counts: a resumed
// transfer goes on, a transfer written from zero again or a file that shrinks discards it.
TEST(PackageArrivalTest, OnlyBytesThatStayTheSameAreKept) {
  struct Block {
    bool newAttempt;
    int64_t size;
    bool fromZero;
  };
  struct Case {
    const char* label;
    std::vector<Block> blocks;
    bool discarded;
  } const cases[] = {
      {"one attempt", {{true, 10, true}, {false, 20, true}, {false, 30, true}}, false},
      {"resumed", {{true, 10, true}, {false, 20, true}, {true, 30, false}}, false},
      {"again from zero", {{true, 10, true}, {false, 20, true}, {true, 5, true}}, true},
      {"from zero after nothing arrived", {{true, 0, true}, {true, 10, true}}, false},
      {"shrinks", {{true, 10, true}, {false, 20, true}, {false, 15, true}}, true},
  };
  for (const Case& c : cases) {
    PackageArrival arrival;
    for (const Block& block : c.blocks) {
      if (block.newAttempt) arrival.AttemptStarting();
      arrival.BlockWritten(block.size, block.fromZero);
    }
    const ArrivalState state = arrival.State();
    EXPECT_EQ(state.discarded, c.discarded) << c.label;
    EXPECT_EQ(state.blocks, c.blocks.size()) << c.label;
    EXPECT_EQ(state.bytes, static_cast<uint64_t>(c.blocks.back().size)) << c.label;
  }
}

// A waiter goes on once the bytes it needs are there, and every wait ends with the arrival.
TEST(PackageArrivalTest, WaitsEndWithTheBytesOrTheArrival) {
  PackageArrival arrival;
  PackageArrival::Waiter bytes(arrival), block(arrival);
  auto forBytes = std::async(std::launch::async, [&] { return bytes.WaitForBytes(100); });
  arrival.AttemptStarting();
  arrival.BlockWritten(40, true);
  arrival.BlockWritten(100, true);
  const ArrivalState reached = forBytes.get();
  EXPECT_GE(reached.bytes, 100u);
  EXPECT_FALSE(reached.Ended());

  auto forBlock = std::async(std::launch::async, [&] { return block.WaitForBlock(5); });
  auto forMore = std::async(std::launch::async, [&] { return bytes.WaitForBytes(1000); });
  arrival.Stop();
  EXPECT_TRUE(forBlock.get().stopping);
  const ArrivalState stopped = forMore.get();
  EXPECT_TRUE(stopped.stopping);
  EXPECT_EQ(stopped.bytes, 100u);
}

// The arrival holds as many waiters as the stream has threads; one more is a mistake that stops a
// debug build, and elsewhere is refused without touching the others: its waits end at once.
TEST(PackageArrivalTest, AWaiterBeyondTheLimitIsRefused) {
  PackageArrival arrival;
  PackageArrival::Waiter follower(arrival), digest(arrival);
  EXPECT_DEBUG_DEATH(
      {
        PackageArrival::Waiter third(arrival);
        EXPECT_TRUE(third.WaitForBytes(1).discarded);
      },
      "waiters");
  arrival.AttemptStarting();
  arrival.BlockWritten(10, true);
  for (PackageArrival::Waiter* waiter : {&follower, &digest}) {
    const ArrivalState state = waiter->WaitForBytes(10);
    EXPECT_EQ(state.bytes, 10u);
    EXPECT_FALSE(state.Ended());
  }
}

}  // namespace
