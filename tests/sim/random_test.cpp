// The generator's sequences, DrawBelow's rejection limits and what each draw consumes.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "internal.h"
#include "sim/random.h"

namespace {

// Steps of the generator from one state to another (the generator's period is 2^32, so
// the count is unique); gives up after `bound` steps.
int stepsBetween(uint32_t from, uint32_t to, int bound = 1000) {
  for (int n = 0; n <= bound; ++n) {
    if (from == to) return n;
    from = from * 214013u + 2531011u;
  }
  return -1;
}

// Leaves the generator so that its next output is `value`, found along seed 0's sequence.
void positionBefore(uint16_t value) {
  SeedRandom(0);
  long steps = 0;
  while (NextRandom() != value) ++steps;
  SeedRandom(0);
  for (long s = 0; s < steps; ++s) NextRandom();
}

TEST(NextRandom, FollowsTheSequenceOfItsSeed) {
  struct Case {
    uint16_t seed;
    std::vector<uint16_t> outputs;
  };
  const Case cases[] = {
      {0, {38, 7719, 21238, 2437, 8855}},
      {1, {41, 18467, 6334}},  // 1 is also the state at program start
  };
  for (const Case& c : cases) {
    SeedRandom(c.seed);
    for (uint16_t expected : c.outputs) EXPECT_EQ(NextRandom(), expected) << "seed " << c.seed;
  }
  SeedRandom(0);
  NextRandom();
  EXPECT_EQ(RandomState(), 2531011u);
}

TEST(NextRandom, SeedClearsTheUpperHalfOfTheState) {
  SeedRandom(0xFFFF);
  EXPECT_EQ(RandomState(), 0xFFFFu);
  for (int i = 0; i < 10; ++i) NextRandom();
  SeedRandom(7);
  EXPECT_EQ(RandomState(), 7u);
}

TEST(NextRandom, SameSeedSameSequence) {
  for (uint16_t seed : {uint16_t(0), uint16_t(12345), uint16_t(65535)}) {
    SeedRandom(seed);
    std::vector<uint16_t> first(1000);
    for (uint16_t& v : first) v = NextRandom();
    SeedRandom(seed);
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(NextRandom(), first[i]) << i;
  }
}

#if GTEST_HAS_DEATH_TEST  // none in WebAssembly, which cannot start a process
TEST(NextRandomDeathTest, StartsFromOneWithoutASeed) {
  // A fresh process, so that no other test has touched the state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool fromOne = RandomState() == 1 && NextRandom() == 41 && NextRandom() == 18467 &&
                             NextRandom() == 6334;
        std::exit(fromOne ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
#endif

TEST(DrawBelow, FirstDrawsAfterSeedZero) {
  SeedRandom(0);
  for (int16_t expected : std::initializer_list<int16_t>{0, 1, 0, 1, 1})
    EXPECT_EQ(DrawBelow(2), expected);
}

// The limit is (32767 / n) * n: the output just below it is kept, the outputs from it on
// are drawn again.
TEST(DrawBelow, RejectsOutputsFromTheLimitOn) {
  struct Case {
    int16_t n;
    uint16_t output;
    bool kept;
  };
  const Case cases[] = {
      {2, 32765, true},     {2, 32766, false},     {2, 32767, false},    // limit 32766
      {100, 32699, true},   {100, 32700, false},   {100, 32767, false},  // limit 32700
      {97, 32688, true},    {97, 32689, false},                          // limit 32689
      {78, 32759, true},    {78, 32760, false},                          // limit 32760
      {1, 32766, true},     {1, 32767, false},                           // limit 32767
      {32767, 32766, true}, {32767, 32767, false},                       // limit 32767
  };
  for (const Case& c : cases) {
    positionBefore(c.output);
    const uint32_t before = RandomState();
    const int16_t value = DrawBelow(c.n);
    const int steps = stepsBetween(before, RandomState());
    ASSERT_GE(steps, 1);
    if (c.kept) {
      EXPECT_EQ(steps, 1) << "n " << c.n << " output " << c.output;
      EXPECT_EQ(value, c.output % c.n) << "n " << c.n;
    } else {
      EXPECT_GE(steps, 2) << "n " << c.n << " output " << c.output;
      // What a rejected output is replaced by: the first later output below the limit.
      uint32_t state = before;
      for (int s = 0; s < steps; ++s) state = state * 214013u + 2531011u;
      EXPECT_EQ(value, int16_t(((state >> 16) & 0x7FFF) % uint32_t(c.n))) << "n " << c.n;
    }
  }
}

TEST(DrawBelow, StaysBelowItsBoundAndReachesEveryValue) {
  for (int16_t n : {int16_t(1), int16_t(2), int16_t(78), int16_t(97), int16_t(100)}) {
    SeedRandom(uint16_t(n));
    std::vector<int> seen(size_t(n), 0);
    for (int i = 0; i < 200 * n; ++i) {
      const int16_t v = DrawBelow(n);
      ASSERT_GE(v, 0);
      ASSERT_LT(v, n);
      ++seen[size_t(v)];
    }
    for (int16_t v = 0; v < n; ++v) EXPECT_GT(seen[size_t(v)], 0) << "n " << n << " value " << v;
  }
}

TEST(DrawBelow, ABoundBelowOneGivesZeroAndTakesNoStep) {
  for (int16_t n : {int16_t(0), int16_t(-1), int16_t(-32768)}) {
    SeedRandom(5);
    EXPECT_EQ(DrawBelow(n), 0) << n;
    EXPECT_EQ(RandomState(), 5u) << n;
  }
}

// The loops that draw below one bound many times reduce with a reciprocal instead of a
// division; it must agree with r % n for every output r and every bound.
TEST(DrawBelow, ReciprocalRemainderIsExactForEveryOutput) {
  for (int32_t n = 1; n <= 32767; n += n < 300 ? 1 : 97) {
    const sim_internal::Bound bound{int16_t(n)};
    for (uint32_t r = 0; r <= 32767; ++r) {
      ASSERT_EQ(bound.remainderOf(r), r % uint32_t(n)) << "r " << r << ", n " << n;
    }
  }
  const sim_internal::Bound largest{int16_t(32767)};
  for (uint32_t r = 0; r <= 32767; ++r) ASSERT_EQ(largest.remainderOf(r), r % 32767u);
}

}  // namespace
