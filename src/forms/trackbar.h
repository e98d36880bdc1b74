#pragma once
// A range bar with Min, Max and Position; the values are the truth and the
// GtkRange shows them.
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>

#include "forms/component.h"
#include "forms/fontfit.h"

namespace forms {

class Form;

class TrackBar final : public Component {
 public:
  // Takes its range and position from the description's range `id`.
  TrackBar(Form& owner, const char* id);

  std::int32_t Min() const { return min_; }
  std::int32_t Max() const { return max_; }
  std::int32_t Position() const { return position_; }
  // Setting Min or Max to the value it has does nothing. Any other change
  // re-checks all three: a Max below Min pulls Min down to Max, then Position
  // is clamped into the range.
  void SetMin(std::int32_t value);
  void SetMax(std::int32_t value);
  // Clamps `value` into Min to Max. A new position while the bar is on the
  // screen is announced to a screen reader, after the text of its accessible label.
  void SetPosition(std::int32_t value);

  GtkRange* widget() const { return range_; }
  // The size the bar's number is drawn at, in Pango units; a bar that draws
  // its number fits it again whenever the desktop's font, resolution or
  // theme changes.
  int numberSize() const { return numberSize_; }

 private:
  void recheck();
  void push();
  void fitNumber();
  void onNewLook();

  GtkRange* range_;
  std::int32_t min_ = 0;
  std::int32_t max_ = 10;
  std::int32_t position_ = 0;
  int numberSize_ = 0;
  // Whether the bar has a lower trough than its theme's.
  bool lowered_ = false;
  std::unique_ptr<LookWatch> look_;
};

}  // namespace forms
