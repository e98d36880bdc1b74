#pragma once
// A widget's font and the theme's measures, on either toolkit. GTK 2 keeps
// them in the widget's GtkStyle, set from rc styles; GTK 3 in its style
// context, set from CSS. The desktop's new look reaches a widget as GTK 2's
// "style-set" and as GTK 3's "style-updated". Implemented in gtk2/styles.cpp
// and gtk3/styles.cpp.
#include <gtk/gtk.h>
#include <pango/pango.h>

namespace forms {

// A copy of the font that `widget` draws its text in now, as its style gives
// it (a font of its own set by setWidgetFont included), for the caller to free.
PangoFontDescription* styleFontOf(GtkWidget* widget);

// Draws `widget`'s text in `desc` at `size` (Pango units), over the font its
// style gives it; with no `desc`, in its style's font again.
void setWidgetFont(GtkWidget* widget, const PangoFontDescription* desc, int size = 0);

// Calls `changed` with `data` whenever the desktop may have given `widget` a
// new look: another font, screen resolution or theme. GTK 2 gives the widget
// a new style then ("style-set", the first style aside, which it was fitted
// to); GTK 3 restyles its widgets at every change of a provider, its own
// fonts' too, and then at layout time, so there the desktop's settings are
// followed instead, GTK having taken them in first.
class StyleWatch {
 public:
  StyleWatch(GtkWidget* widget, void (*changed)(gpointer data), gpointer data);
  ~StyleWatch();
  StyleWatch(const StyleWatch&) = delete;
  StyleWatch& operator=(const StyleWatch&) = delete;

 private:
  static void onChange(gpointer self);
  struct Connections;
  Connections* connections_;
  void (*changed_)(gpointer);
  gpointer data_;
};

// The height of a scale's trough with its slider and focus line, below the
// number it draws; and that height made `height` for this scale alone, over
// what its theme says, or, with `height` 0, given back to the theme.
int troughHeight(GtkRange* range);
void setTroughHeight(GtkRange* range, int height);
// The gap between a scale's number and its trough.
int valueSpacing(GtkRange* range);

}  // namespace forms
