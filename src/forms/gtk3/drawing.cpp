// GTK 3: drawing through "draw", colours from the style context (see
// forms/drawing.h).
#include "forms/drawing.h"

#include <utility>

namespace forms {

const char* drawSignalName() { return "draw"; }

PaintWatch::PaintWatch(GtkWidget* widget, Paint paint) : paint_(std::move(paint)) {
  draw_.connect(widget, "draw", G_CALLBACK(onDraw), this);
}

PaintWatch::~PaintWatch() = default;

gboolean PaintWatch::onDraw(GtkWidget*, gpointer context, gpointer self) {
  // GTK has clipped the context to what is to be drawn, in the widget's
  // own coordinates.
  auto* cr = static_cast<cairo_t*>(context);
  GdkRectangle area{0, 0, 0, 0};
  if (!gdk_cairo_get_clip_rectangle(cr, &area)) return TRUE;
  static_cast<PaintWatch*>(self)->paint_(cr, area);
  return TRUE;
}

ThemeColours normalColours(GtkWidget* widget) {
  // The widget's text in its normal state, on the background of its window:
  // a drawing area has no background of its own in most themes, and GTK 3
  // draws the window's beneath it.
  const auto colour = [](const GdkRGBA& rgba) { return Colour{rgba.red, rgba.green, rgba.blue, rgba.alpha}; };
  ThemeColours colours{};
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  gtk_style_context_save(context);
  gtk_style_context_set_state(context, GTK_STATE_FLAG_NORMAL);
  GdkRGBA text{};
  gtk_style_context_get_color(context, GTK_STATE_FLAG_NORMAL, &text);
  gtk_style_context_restore(context);
  colours.text = colour(text);
  GtkStyleContext* window = gtk_widget_get_style_context(gtk_widget_get_toplevel(widget));
  GdkRGBA* background = nullptr;
  gtk_style_context_get(window, gtk_style_context_get_state(window), GTK_STYLE_PROPERTY_BACKGROUND_COLOR,
                        &background, nullptr);
  colours.background = background ? colour(*background) : Colour{1, 1, 1, 1};
  if (background) gdk_rgba_free(background);
  if (colours.background.alpha == 0) colours.background = Colour{1, 1, 1, 1};
  // GTK 3 has no dark colour: it is GTK 2's, the background shaded to 70%.
  colours.dark = Colour{colours.background.red * 0.7, colours.background.green * 0.7,
                         colours.background.blue * 0.7, 1.0};
  return colours;
}

}  // namespace forms
