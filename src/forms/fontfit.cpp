#include "forms/fontfit.h"

#include <algorithm>

namespace forms {

namespace {

// A good guess is an eighth or two off: the first tries step by an eighth, the
// later ones by twice as much each time.
int nextStep(int step, int tries) { return tries <= 2 ? kFontStep : step * 2; }

}  // namespace

int largestFittingSize(int guess, int largest, const std::function<bool(int size)>& fits) {
  largest = std::max(kSmallestFont, largest / kFontStep * kFontStep);
  const int start = std::clamp(guess / kFontStep * kFontStep, kSmallestFont, largest);
  // `good` fits (or is the smallest size); `bad` does not (or is past the largest).
  int good, bad;
  if (fits(start)) {
    good = start;
    bad = largest + kFontStep;
    for (int step = kFontStep, tries = 1; good < largest; step = nextStep(step, ++tries)) {
      const int next = std::min(good + step, largest);
      if (!fits(next)) {
        bad = next;
        break;
      }
      good = next;
    }
  } else {
    bad = start;
    good = kSmallestFont - kFontStep;
    for (int step = kFontStep, tries = 1; bad > kSmallestFont; step = nextStep(step, ++tries)) {
      const int next = std::max(bad - step, kSmallestFont);
      if (fits(next)) {
        good = next;
        break;
      }
      bad = next;
    }
    if (good < kSmallestFont) return kSmallestFont;
  }
  while (bad - good > kFontStep) {
    const int middle = good + (bad - good) / 2 / kFontStep * kFontStep;
    if (fits(middle)) good = middle;
    else bad = middle;
  }
  return good;
}

PangoFontDescription* fontAtSize(const PangoFontDescription* desc, int size) {
  PangoFontDescription* sized = pango_font_description_copy(desc);
  pango_font_description_set_size(sized, size);
  return sized;
}

}  // namespace forms
