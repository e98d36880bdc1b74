#pragma once
// The GObject types that window descriptions name for what GTK lacks: a window
// with a screen position, a clock, and the string grid's drawing surface.
#include <gtk/gtk.h>

namespace forms {

// A GtkWindow with "left" and "top" properties: where the window is placed.
GType formWindowGetType();
// A non-visual clock with "interval" (ms) and "enabled" properties and a "timer" event.
GType timerObjectGetType();
// A drawing area that a StringGrid draws its cells on.
GType stringGridWidgetGetType();

// Registers the types above, so that a description can name them.
void registerTypes();

}  // namespace forms
