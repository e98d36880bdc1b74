// The program's random generator: MT19937's outputs and the draw below a bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "forms/random.h"

namespace {

// Reseeds the shared generator with start and then collects count consecutive randomNext outputs.
// Because Randomize resets the shared state on every call, each use starts its sequence afresh and
// does not depend on draws made by earlier tests.
std::vector<std::uint32_t> outputs(std::uint32_t start, int count) {
  forms::Randomize(start);
  std::vector<std::uint32_t> result;
  for (int i = 0; i < count; ++i) result.push_back(forms::randomNext());
  return result;
}

// MT19937 regenerates its 624-word state once every 624 outputs, so out[9999] is checked well past
// many regenerations and not only the first tempered block.
TEST(Random, FromTheDefaultStartTheOutputsAreMT19937s) {
  // 5489 is MT19937's reference initial value; these are its published outputs.
  const auto out = outputs(5489, 10000);
  EXPECT_EQ(out[0], 3499211612u);
  EXPECT_EQ(out[1], 581869302u);
  EXPECT_EQ(out[2], 3890346734u);
  EXPECT_EQ(out[3], 3586334585u);
  EXPECT_EQ(out[4], 545404204u);
  EXPECT_EQ(out[9999], 4123659995u) << "the 10000th output";
}

// Covers 0 and the largest 32-bit start, the two edges of the seeding arithmetic, besides 1 and a
// large ordinary value.
TEST(Random, OtherStartsGiveTheStandardInitialisationsOutputs) {
  struct Case {
    std::uint32_t start;
    std::vector<std::uint32_t> first;
  };
  const Case cases[] = {
      {1, {1791095845u, 4282876139u, 3093770124u, 4005303368u, 491263u}},
      {0, {2357136044u, 2546248239u, 3071714933u, 3626093760u, 2588848963u}},
      {4294967295u, {419326371u, 479346978u, 3918654476u, 2416749639u, 3388880820u}},
      // A time in seconds, as the game starts from.
      {1700000000u, {1001043830u, 3810162480u, 1554111734u, 3716153620u, 2892934597u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("start " + std::to_string(c.start));
    EXPECT_EQ(outputs(c.start, 5), c.first);
  }
  // Past the first regeneration of the state, too.
  EXPECT_EQ(outputs(1, 1000)[999], 548926898u);
}

// Expects Random(bound) to be (output * bound) >> 32 worked out in 64 bits, which stays in [0,
// bound) for any bound of 1 or more. For example 3499211612 * 26 = 90979501912, and dividing by
// 4294967296 gives 21. Bound 1 always gives 0, since every output is below 2^32.
TEST(Random, ADrawIsTheNextOutputTimesTheBoundShiftedRightBy32) {
  struct Case {
    std::uint32_t start;
    std::int32_t bound;
    std::vector<std::int32_t> draws;
  };
  // From the outputs above: 3499211612 * 26 >> 32 = 21, and so on.
  const Case cases[] = {
      {5489, 26, {21, 3, 23, 21, 3}},
      {1, 26, {10, 25, 18, 24, 0}},
      {1, 8, {3, 7, 5, 7, 0}},
      {4294967295u, 8, {0, 0, 7, 4, 6}},
      {1700000000u, 26, {6, 23, 9, 22, 17}},
      {5489, 1, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("start " + std::to_string(c.start) + ", bound " + std::to_string(c.bound));
    // Reseeded for each case, so each case's draws begin at that start's first output whatever the
    // previous case consumed.
    forms::Randomize(c.start);
    std::vector<std::int32_t> draws;
    for (std::size_t i = 0; i < c.draws.size(); ++i) draws.push_back(forms::Random(c.bound));
    EXPECT_EQ(draws, c.draws);
  }
}

// Whatever the bound, a draw must consume exactly one raw output: after two draws the next raw
// value is out[2] of the default start.
TEST(Random, ADrawTakesExactlyOneOutput) {
  forms::Randomize(5489);
  forms::Random(26);
  forms::Random(8);
  EXPECT_EQ(forms::randomNext(), 3890346734u) << "the third output";
}

// The 32-bit product would wrap. In 64 bits, 3499211612 * (2^31 - 1) / 2^32 is about
// 1749605805.19, which truncates to 1749605805.
TEST(Random, TheLargestBoundDoesNotOverflow) {
  forms::Randomize(5489);
  // 3499211612 * 2147483647 >> 32, worked out in 64 bits.
  EXPECT_EQ(forms::Random(INT32_MAX), 1749605805);
}

// Alternating bounds 8 and 26 exercise both paths. The extra Random(26) between the runs shows
// that Randomize discards all earlier progress, and start + 1 must give a different 200-draw
// sequence.
TEST(Random, TheSameStartGivesTheSameSequence) {
  const std::uint32_t start = 1765856000u;
  forms::Randomize(start);
  std::vector<std::int32_t> first;
  for (int i = 0; i < 200; ++i) first.push_back(forms::Random(i % 2 ? 26 : 8));
  forms::Random(26);  // move on, then start again
  forms::Randomize(start);
  std::vector<std::int32_t> second;
  for (int i = 0; i < 200; ++i) second.push_back(forms::Random(i % 2 ? 26 : 8));
  EXPECT_EQ(first, second);
  forms::Randomize(start + 1);
  std::vector<std::int32_t> other;
  for (int i = 0; i < 200; ++i) other.push_back(forms::Random(i % 2 ? 26 : 8));
  EXPECT_NE(first, other) << "the next second's start draws the same";
}

// 5200 draws give an expectation of 200 per value, so a count of 100 or fewer means a skewed draw.
// The ASSERTs stop the loop before an out-of-range v could index past seen.
TEST(Random, EveryValueBelowTheBoundComesUp) {
  forms::Randomize(42);
  std::vector<int> seen(26, 0);
  for (int i = 0; i < 26 * 200; ++i) {
    const auto v = forms::Random(26);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 26);
    ++seen[static_cast<std::size_t>(v)];
  }
  for (int v = 0; v < 26; ++v) EXPECT_GT(seen[static_cast<std::size_t>(v)], 100) << "value " << v;
}

}  // namespace
