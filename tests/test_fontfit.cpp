// The search for the largest font size that fits, on thresholds of its own.
#include <gtest/gtest.h>

#include "forms/fontfit.h"

using forms::kFontStep;
using forms::kSmallestFont;
using forms::largestFittingSize;

namespace {

constexpr int pt(double points) { return static_cast<int>(points * PANGO_SCALE); }

TEST(LargestFittingSize, FindsTheLargestEighthThatFitsFromAnyGuess) {
  const struct {
    double threshold, guess, largest, expected;
  } cases[] = {
      {7.8, 7.75, 10, 7.75},    // a right guess
      {7.8, 1, 10, 7.75},       // far below
      {7.8, 200, 400, 7.75},    // far above
      {7.8, 9, 10, 7.75},       // a little above
      {12, 6, 10, 10},          // everything up to the largest fits
      {12, 20, 10, 10},         // a guess past the largest
      {0.5, 5, 10, 1},          // nothing fits: the smallest size
      {1, 1, 10, 1},            // only the smallest fits
      {13.4, 13.375, 13.375, 13.375},
      {150.01, 3, 200, 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("threshold " + std::to_string(c.threshold) + " pt, guess " + std::to_string(c.guess) +
                 " pt, largest " + std::to_string(c.largest) + " pt");
    int tries = 0;
    const int found = largestFittingSize(pt(c.guess), pt(c.largest), [&](int size) {
      ++tries;
      EXPECT_EQ(size % kFontStep, 0) << "a size that is not a whole eighth: " << size;
      EXPECT_GE(size, kSmallestFont);
      EXPECT_LE(size, pt(c.largest));
      return size <= pt(c.threshold);
    });
    EXPECT_EQ(found, pt(c.expected)) << "found " << found / double(PANGO_SCALE) << " pt";
    EXPECT_LE(tries, 24) << "too many sizes tried";
  }
}

TEST(LargestFittingSize, ARightGuessCostsTwoTries) {
  int tries = 0;
  largestFittingSize(pt(7.75), pt(10), [&](int size) {
    ++tries;
    return size <= pt(7.75);
  });
  EXPECT_EQ(tries, 2);
}

}  // namespace
