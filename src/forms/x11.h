#pragma once
// What the program must do itself on an X display: the X errors that a window
// another program destroyed brings, and the sizes that another client's
// ConfigureNotify says. GDK does these wrongly for the game, on GTK 2 and on
// GTK 3's X11 backend alike; on GTK 3's other backends there is nothing to do.
#include <gtk/gtk.h>

namespace forms {

// Guards the program on `display` when it is an X display; once is enough.
void guardXDisplay(GdkDisplay* display);

}  // namespace forms
