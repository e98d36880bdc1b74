#pragma once
// The program's one random generator: 32-bit MT19937.
#include <cstdint>

namespace forms {

// Restarts the generator from `seed`, with MT19937's standard initialisation.
void Randomize(std::uint32_t seed);
// A number from 0 to n - 1, each equally likely: the next output times n,
// divided by 2^32. `n` must be above 0.
std::int32_t Random(std::int32_t n);
// The generator's next raw 32-bit output.
std::uint32_t randomNext();

}  // namespace forms
