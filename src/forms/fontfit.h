#pragma once
// Choosing a font size that fits a fixed place. Every component whose text must
// stay inside a place of fixed pixels (the board's rows, the labels, the text
// box, the menu bar) takes its size from here, so that the rule and its cost in
// font loads are in one place: every size tried loads the font at that size.
// They fit again whenever the desktop gives their widget a new look, and their
// fonts are set through setWidgetFont.
#include <gtk/gtk.h>
#include <pango/pango.h>

#include <functional>
#include <memory>
#include <vector>

#include "forms/gobject_ptr.h"
#include "forms/styles.h"

namespace forms {

// Sizes are in Pango units and are tried in eighths of a point, so that a
// font's name reads as plain points.
constexpr int kFontStep = PANGO_SCALE / 8;
// The smallest size ever chosen, one point, taken whether it fits or not.
constexpr int kSmallestFont = PANGO_SCALE;

// The largest size from kSmallestFont to `largest`, in steps of kFontStep, for
// which `fits` holds, on the rule that a size fits when any larger one does not
// grow the text less. The search starts at `guess` (which should be close: a
// guess that is right costs two tries, one an eighth off three), steps away
// from it, faster and faster, and then halves.
int largestFittingSize(int guess, int largest, const std::function<bool(int size)>& fits);

// The rule of every text kept inside a place of fixed pixels: the desktop's
// own size when the text fits at it, or else the largest smaller size at which
// it fits, from largestFittingSize, searched from `guess`, which is asked for
// only then. `fits` is asked for the desktop's size first; each component says
// only what it measures for it.
int fittedSize(int desktopSize, const std::function<bool(int size)>& fits, const std::function<int()>& guess);

// `desc` with its size set to `size` (Pango units).
PangoFontDescription* fontAtSize(const PangoFontDescription* desc, int size);

// The pixel height of a layout of the one line `text` in `font` on `context`,
// without a layout: a glyph's logical extents are its font's ascent and
// descent whatever the glyph, so the fonts Pango picks for the text are asked
// for those. A layout would also shape the text and work out the font's
// metrics for its line spacing, for which Pango lays out a whole sample
// sentence at every new size.
int lineHeight(PangoContext* context, const PangoFontDescription* font, const char* text);

// The font that the desktop gives `widget`, which has no font of its own; a
// size GTK leaves unset reads as 10 points.
PangoFontDescription* desktopFontOf(GtkWidget* widget);

// Runs `refit` whenever the desktop gives the window that holds `widget` a new
// look: another font, screen resolution or theme, from the desktop's settings
// or from the theme's files read again (see StyleWatch). GTK then gives every
// widget of every window its new style, one widget after the other, so the
// refits wait until they all have theirs, and come before the windows are laid out and drawn
// again. A window has one watch, which every component in it joins with its
// widget, and which runs their refits in the order they joined, once for all
// the new styles. The component's own font changes give the widget a new
// style too; made through own(), they refit nothing.
class LookWatch {
 public:
  LookWatch(GtkWidget* widget, std::function<void()> refit);
  ~LookWatch();
  LookWatch(const LookWatch&) = delete;
  LookWatch& operator=(const LookWatch&) = delete;

  // Runs `change`, which sets the widget's font.
  void own(const std::function<void()>& change);

 private:
  class Window;
  static void onNewStyle(gpointer self);

  std::shared_ptr<Window> window_;
  std::function<void()> refit_;
  StyleWatch styleWatch_;
};

}  // namespace forms
