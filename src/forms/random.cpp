/*
 * Keeps one MT19937 generator, on its default seed until Randomize reseeds it, which randomNext
 * reads raw and Random scales to a range.
 */
#include "forms/random.h"

#include <glib.h>

#include <random>

namespace forms {

namespace {
std::mt19937& generator() {
  static std::mt19937 mt;
  return mt;
}
}  // namespace

void Randomize(std::uint32_t seed) { generator().seed(seed); }

std::uint32_t randomNext() { return static_cast<std::uint32_t>(generator()()); }

std::int32_t Random(std::int32_t n) {
  g_return_val_if_fail(n > 0, 0);
  // With n = 6, an output of 2^31 gives (2^31 × 6) >> 32 = 3.
  return static_cast<std::int32_t>((std::uint64_t{randomNext()} * static_cast<std::uint32_t>(n)) >> 32);
}

}  // namespace forms
