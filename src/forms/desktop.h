#pragma once
// What the desktop around the program does with its windows: the monitors
// that the screen is made of.
#include <gtk/gtk.h>

#include <vector>

namespace forms {

// The monitors of `screen`, as the display has them: on GTK 2 those that GDK
// reports where it reports several, or else the heads that Xinerama tells of
// (gtk2/monitors.cpp); on GTK 3 GDK's (gtk3/monitors.cpp).
std::vector<GdkRectangle> monitorsOf(GdkScreen* screen);
// The geometry of the monitor that holds the most of the realised `window`,
// frame and all, or the nearest one.
GdkRectangle monitorOf(GdkWindow* window);
// The geometry of the monitor that holds the point (`x`, `y`), or the nearest one.
GdkRectangle monitorAt(GdkScreen* screen, int x, int y);
// `area` moved by the least that puts it inside `bounds`; one larger than
// `bounds` keeps its top left corner inside them.
GdkRectangle keptInside(GdkRectangle area, const GdkRectangle& bounds);

}  // namespace forms
