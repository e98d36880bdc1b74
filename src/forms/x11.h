#pragma once
// What the program must do itself on an X display: the X errors that a window
// another program destroyed brings, and the sizes that another client's
// ConfigureNotify says. GDK does these wrongly for the game, on GTK 2 and on
// GTK 3's X11 backend alike; on GTK 3's other backends there is nothing to do.
#include <gtk/gtk.h>

#include <vector>

namespace forms {

// Guards the program on `display` when it is an X display; once is enough.
void guardXDisplay(GdkDisplay* display);

// The heads that Xinerama tells of on the X display of `screen`, where it tells
// of more than one; none otherwise. GDK 2 and GDK 3 take the monitors from
// RandR wherever RandR answers; a server that joins its screens through
// Xinerama alone (Xephyr with several screens, older multi-head drivers)
// reports a single RandR monitor, the first head, and the rest of the screen
// would lie on no monitor at all.
std::vector<GdkRectangle> xineramaHeads(GdkScreen* screen);

}  // namespace forms
