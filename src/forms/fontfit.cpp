#include "forms/fontfit.h"

#include <algorithm>
#include <cstring>
#include <string>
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

int fittedSize(int desktopSize, const std::function<bool(int size)>& fits, const std::function<int()>& guess) {
  if (fits(desktopSize)) return desktopSize;
  return largestFittingSize(guess(), desktopSize, fits);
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
  PangoFontDescription* font = styleFontOf(widget);
  if (pango_font_description_get_size(font) <= 0) pango_font_description_set_size(font, 10 * PANGO_SCALE);
  return font;
}

// The one watch of a window: the components that refit after new styles.
// It lives on the window (as the window's data) and with every component
// that joined it, whichever goes last.
class LookWatch::Window {
 public:
  Window() = default;
  ~Window() {
    if (refitSource_) g_source_remove(refitSource_);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The watch of the window that holds `widget`, made the first time.
  static std::shared_ptr<Window> of(GtkWidget* widget) {
    static const GQuark key = g_quark_from_static_string("forms-look-watch");
    GtkWidget* window = gtk_widget_get_toplevel(widget);
    if (auto* held = static_cast<std::shared_ptr<Window>*>(g_object_get_qdata(G_OBJECT(window), key))) return *held;
    auto* held = new std::shared_ptr<Window>(std::make_shared<Window>());
    g_object_set_qdata_full(G_OBJECT(window), key, held,
                            [](gpointer data) { delete static_cast<std::shared_ptr<Window>*>(data); });
    return *held;
  }

  void join(LookWatch* watch) { watches_.push_back(watch); }
  void leave(LookWatch* watch) { std::erase(watches_, watch); }

  void own(const std::function<void()>& change) {
    const bool outer = !std::exchange(own_, true);
    change();
    if (outer) own_ = false;
  }

  // A widget of the window has a new style.
  void styleSet() {
    if (own_ || refitSource_) return;
    // Ahead of GTK's own work after a new style: laying the windows out
    // again, then drawing them.
    refitSource_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, onRefit, this, nullptr);
  }

 private:
  static gboolean onRefit(gpointer self) {
    auto* window = static_cast<Window*>(self);
    window->refitSource_ = 0;
    window->own([window] {
      // A refit may end a component, and its watch with it.
      const std::vector<LookWatch*> watches = window->watches_;
      for (LookWatch* watch : watches)
        if (std::find(window->watches_.begin(), window->watches_.end(), watch) != window->watches_.end())
          watch->refit_();
    });
    return G_SOURCE_REMOVE;
  }

  std::vector<LookWatch*> watches_;
  bool own_ = false;
  guint refitSource_ = 0;
};

LookWatch::LookWatch(GtkWidget* widget, std::function<void()> refit)
    : window_(Window::of(widget)), refit_(std::move(refit)), styleWatch_(widget, onNewStyle, this) {
  window_->join(this);
}

LookWatch::~LookWatch() { window_->leave(this); }

void LookWatch::own(const std::function<void()>& change) { window_->own(change); }

void LookWatch::onNewStyle(gpointer self) { static_cast<LookWatch*>(self)->window_->styleSet(); }

}  // namespace forms
