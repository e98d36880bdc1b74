#pragma once
// Drawing a widget of our own, on either toolkit. GTK 2 asks a widget to draw
// through "expose-event", on its GdkWindow, where we make the cairo context;
// GTK 3 through "draw", with a cairo context it has made and clipped. The
// board's colours come from the theme: GTK 2's style has them as colours,
// GTK 3's style context as CSS properties. Implemented in gtk2/drawing.cpp
// and gtk3/drawing.cpp.
#include <gtk/gtk.h>

#include <functional>

#include "forms/gobject_ptr.h"

namespace forms {

// The name of the signal that draws a widget, for an emission hook that waits
// for a window's first frame.
const char* drawSignalName();

// Calls `paint` whenever the widget draws, with a cairo context in the
// widget's own coordinates, clipped to `area`, the part to draw; from its
// making until it goes.
class PaintWatch {
 public:
  using Paint = std::function<void(cairo_t* cr, const GdkRectangle& area)>;
  PaintWatch(GtkWidget* widget, Paint paint);
  ~PaintWatch();
  PaintWatch(const PaintWatch&) = delete;
  PaintWatch& operator=(const PaintWatch&) = delete;

 private:
  static gboolean onDraw(GtkWidget*, gpointer event, gpointer self);
  Paint paint_;
  // Dropped with the widget, should it go first.
  SignalConnection draw_;
};

// The theme's colours of a widget in its normal state, whatever its own
// state (insensitive, say): its background, the darker shade that GTK draws
// a widget's shadowed edges in, and the colour of text on it.
struct Colour {
  double red, green, blue, alpha;
};
struct ThemeColours {
  Colour background;
  Colour dark;
  Colour text;
};
// Makes `colour` the source of what `cr` draws next.
inline void setSource(cairo_t* cr, const Colour& colour) {
  cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha);
}
ThemeColours normalColours(GtkWidget* widget);

}  // namespace forms
