#pragma once
// The application icon handed to the window manager for one window, written
// straight to the X server: the EWMH property with every size, and the
// old-style pixmap and mask for window managers that read only those.
#include <gdk/gdk.h>

namespace forms {

// Gives the realised `window` the icon's images `icons` (GdkPixbuf, RGBA),
// unless it has them already; whether it was given them now. Images whose
// pixels lie in the program's own file are read through the file, so that
// their pages stay out of the program's memory.
bool setWindowIcon(GdkWindow* window, GList* icons);

}  // namespace forms
