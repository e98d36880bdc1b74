#include "forms/trackbar.h"

#include <algorithm>
#include <cmath>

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
  position_ = std::clamp(value, min_, max_);
  push();
}

void TrackBar::recheck() {
  if (max_ < min_) min_ = max_;
  position_ = std::clamp(position_, min_, max_);
}

void TrackBar::push() {
  // The adjustment, unlike gtk_range_set_range, accepts an empty range.
  GtkAdjustment* adjustment = gtk_range_get_adjustment(range_);
  gtk_adjustment_configure(adjustment, position_, min_, max_, 1, 1, 0);
}

}  // namespace forms
