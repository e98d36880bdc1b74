// GTK 2: drawing through "expose-event", colours from the GtkStyle (see
// forms/drawing.h).
#include "forms/drawing.h"

#include <utility>

namespace forms {

const char* drawSignalName() { return "expose-event"; }

PaintWatch::PaintWatch(GtkWidget* widget, Paint paint) : paint_(std::move(paint)) {
  draw_.connect(widget, "expose-event", G_CALLBACK(onDraw), this);
}

PaintWatch::~PaintWatch() = default;

gboolean PaintWatch::onDraw(GtkWidget* widget, gpointer event, gpointer self) {
  // A widget of ours has a window of its own, so the event's area is in the
  // widget's own coordinates.
  const GdkRectangle area = static_cast<GdkEventExpose*>(event)->area;
  cairo_t* cr = gdk_cairo_create(gtk_widget_get_window(widget));
  gdk_cairo_rectangle(cr, &area);
  cairo_clip(cr);
  static_cast<PaintWatch*>(self)->paint_(cr, area);
  cairo_destroy(cr);
  return TRUE;
}

namespace {

Colour rgba(const GdkColor& colour) {
  return Colour{colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0, 1.0};
}

}  // namespace

ThemeColours normalColours(GtkWidget* widget) {
  GtkStyle* style = gtk_widget_get_style(widget);
  return ThemeColours{rgba(style->bg[GTK_STATE_NORMAL]), rgba(style->dark[GTK_STATE_NORMAL]),
                      rgba(style->text[GTK_STATE_NORMAL])};
}

}  // namespace forms
