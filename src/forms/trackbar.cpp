#include "forms/trackbar.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "forms/announcer.h"
#include "forms/fontfit.h"
#include "forms/form.h"

namespace forms {

TrackBar::TrackBar(Form& owner, const char* id)
    : Component(id), range_(GTK_RANGE(owner.object(id, GTK_TYPE_RANGE))) {
  GtkAdjustment* adjustment = gtk_range_get_adjustment(range_);
  min_ = static_cast<std::int32_t>(std::lround(gtk_adjustment_get_lower(adjustment)));
  max_ = static_cast<std::int32_t>(std::lround(gtk_adjustment_get_upper(adjustment)));
  position_ = static_cast<std::int32_t>(std::lround(gtk_adjustment_get_value(adjustment)));
  recheck();
  push();
  owner.registerComponent(*this, G_OBJECT(range_));
  if (GTK_IS_SCALE(range_) && gtk_scale_get_draw_value(GTK_SCALE(range_))) {
    fitNumber();
    look_ = std::make_unique<LookWatch>(GTK_WIDGET(range_), [this] { onNewLook(); });
  }
}

namespace {

// The lowest line, in pixels, that a number a player can still read takes.
constexpr int kSmallestNumberLine = 10;

// The height of the number's line at `size`, as the scale lays it out: the
// widest of the range's two ends.
int numberHeight(GtkWidget* widget, const PangoFontDescription* desktop, int size) {
  PangoFontDescription* font = fontAtSize(desktop, size);
  const int height = lineHeight(gtk_widget_get_pango_context(widget), font, "-0123456789");
  pango_font_description_free(font);
  return height;
}

}  // namespace

void TrackBar::fitNumber() {
  // The scale draws its number above the trough, inside a height fixed in
  // pixels. When the number and the trough together are taller than that, GTK
  // shrinks the number's room first, and the number is drawn cut off, or above
  // the bar (over whatever lies there), or not at all. So the number takes a
  // size of the desktop's font, no larger than the desktop's own, that fits
  // above the theme's trough; and where not even a line of the smallest
  // readable number fits, the trough is made lower for this bar.
  GtkWidget* widget = GTK_WIDGET(range_);
  gint width = 0, height = 0;
  gtk_widget_get_size_request(widget, &width, &height);
  if (height <= 0) return;
  const std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription*)> desktopFont(
      desktopFontOf(widget), pango_font_description_free);
  const PangoFontDescription* desktop = desktopFont.get();
  const int desktopSize = pango_font_description_get_size(desktop);
  const int spacing = valueSpacing(range_);
  int trough = troughHeight(range_);
  if (height - spacing - trough < kSmallestNumberLine) {
    setTroughHeight(range_, height - spacing - kSmallestNumberLine);
    trough = troughHeight(range_);
    lowered_ = true;
  }
  const int room = height - spacing - trough;
  const int desktopHeight = numberHeight(widget, desktop, desktopSize);
  if (desktopHeight <= room) {
    numberSize_ = desktopSize;
    return;
  }
  // The number needs to be whole, not as large as it can be: the size in
  // proportion to the room, or the largest below it that fits, is taken.
  const int proportional =
      static_cast<int>(static_cast<long long>(desktopSize) * room / std::max(desktopHeight, 1));
  numberSize_ = largestFittingSize(proportional, std::min(proportional, desktopSize),
                                   [&](int size) { return numberHeight(widget, desktop, size) <= room; });
  setWidgetFont(widget, desktop, numberSize_);
}

void TrackBar::onNewLook() {
  // The number and the trough go back to what the desktop gives them, and are
  // fitted again from there.
  GtkWidget* widget = GTK_WIDGET(range_);
  setWidgetFont(widget, nullptr);
  if (lowered_) setTroughHeight(range_, 0);
  lowered_ = false;
  fitNumber();
}

void TrackBar::SetMin(std::int32_t value) {
  if (value == min_) return;
  min_ = value;
  recheck();
  push();
}

void TrackBar::SetMax(std::int32_t value) {
  if (value == max_) return;
  max_ = value;
  recheck();
  push();
}

void TrackBar::SetPosition(std::int32_t value) {
  const std::int32_t old = position_;
  position_ = std::clamp(value, min_, max_);
  push();
  // A screen reader follows a range bar's value only while the bar has the
  // focus; one that moves by itself says so.
  if (position_ != old)
    announce(GTK_WIDGET(range_), labelled(GTK_WIDGET(range_), std::to_string(position_)));
}

void TrackBar::recheck() {
  if (max_ < min_) min_ = max_;
  position_ = std::clamp(position_, min_, max_);
}

void TrackBar::push() {
  // The adjustment, unlike gtk_range_set_range, accepts an empty range.
  GtkAdjustment* adjustment = gtk_range_get_adjustment(range_);
  // Configuring tells the bar that its range changed even when nothing did,
  // and the bar then measures its numbers again: an adjustment that already
  // holds these values is left alone.
  if (gtk_adjustment_get_value(adjustment) == position_ && gtk_adjustment_get_lower(adjustment) == min_ &&
      gtk_adjustment_get_upper(adjustment) == max_ && gtk_adjustment_get_step_increment(adjustment) == 1 &&
      gtk_adjustment_get_page_increment(adjustment) == 1 && gtk_adjustment_get_page_size(adjustment) == 0)
    return;
  gtk_adjustment_configure(adjustment, position_, min_, max_, 1, 1, 0);
}

}  // namespace forms
