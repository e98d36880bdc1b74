#include "forms/fontfit.h"

#include <algorithm>
#include <cstring>
#include <utility>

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

int lineHeight(PangoContext* context, const PangoFontDescription* font, const char* text) {
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_font_desc_new(font));
  GList* items = pango_itemize(context, text, 0, static_cast<int>(std::strlen(text)), attributes, nullptr);
  pango_attr_list_unref(attributes);
  int ascent = 0, descent = 0;
  for (GList* it = items; it; it = it->next) {
    auto* item = static_cast<PangoItem*>(it->data);
    PangoRectangle logical;
    pango_font_get_glyph_extents(item->analysis.font, PANGO_GLYPH_EMPTY, nullptr, &logical);
    ascent = std::max(ascent, -logical.y);
    descent = std::max(descent, logical.y + logical.height);
    pango_item_free(item);
  }
  g_list_free(items);
  return PANGO_PIXELS_CEIL(ascent + descent);
}

PangoFontDescription* desktopFontOf(GtkWidget* widget) {
  gtk_widget_ensure_style(widget);
  PangoFontDescription* font = pango_font_description_copy(gtk_widget_get_style(widget)->font_desc);
  if (pango_font_description_get_size(font) <= 0) pango_font_description_set_size(font, 10 * PANGO_SCALE);
  return font;
}

LookWatch::LookWatch(GtkWidget* widget, std::function<void()> refit) : refit_(std::move(refit)) {
  styleSet_.connect(widget, "style-set", G_CALLBACK(onStyleSet), this);
}

LookWatch::~LookWatch() {
  if (refitSource_) g_source_remove(refitSource_);
}

void LookWatch::own(const std::function<void()>& change) {
  const bool outer = !std::exchange(own_, true);
  change();
  if (outer) own_ = false;
}

void LookWatch::onStyleSet(GtkWidget*, GtkStyle* previous, gpointer self) {
  auto* watch = static_cast<LookWatch*>(self);
  // A widget's first style is the one it was fitted to.
  if (!previous || watch->own_ || watch->refitSource_) return;
  // Ahead of GTK's own work after a new style: laying the windows out again,
  // then drawing them.
  watch->refitSource_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, onRefit, watch, nullptr);
}

gboolean LookWatch::onRefit(gpointer self) {
  auto* watch = static_cast<LookWatch*>(self);
  watch->refitSource_ = 0;
  watch->own(watch->refit_);
  return G_SOURCE_REMOVE;
}

}  // namespace forms
