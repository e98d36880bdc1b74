#pragma once
// What the desktop around the program does with its windows: the monitors
// that the screen is made of.
#include <gtk/gtk.h>

namespace forms {

// The geometry of the monitor that holds the most of the realised `window`.
GdkRectangle monitorOf(GdkWindow* window);
// The geometry of the monitor that holds the point (`x`, `y`), or the nearest one.
GdkRectangle monitorAt(GdkScreen* screen, int x, int y);
// `area` moved by the least that puts it inside `bounds`; one larger than
// `bounds` keeps its top left corner inside them.
GdkRectangle keptInside(GdkRectangle area, const GdkRectangle& bounds);

}  // namespace forms
