#pragma once
// The GObject types that window descriptions name for what GTK lacks: a window
// with a screen position, a clock, and the string grid's drawing surface.
#include <gtk/gtk.h>

namespace forms {

// A GtkWindow with "left" and "top" properties: where the window is placed.
GType formWindowGetType();
// A non-visual clock's settings: "interval" (ms) and "enabled". Its tick is the
// Timer component's own event, which a description binds as "timer".
GType timerObjectGetType();
// A drawing area that a StringGrid draws its cells on, with the signals
// "cell-changed" (column, row), emitted when a cell's text changes, and
// "size-changed", when the grid's counts change.
GType stringGridWidgetGetType();
// Emits "cell-changed" and "size-changed" on the grid's widget.
void stringGridWidgetCellChanged(GtkWidget* widget, gint col, gint row);
void stringGridWidgetSizeChanged(GtkWidget* widget);

// Registers the types above, so that a description can name them.
void registerTypes();

}  // namespace forms
