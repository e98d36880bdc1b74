// GTK 2: the screen's monitors, from GDK or else from Xinerama (see
// forms/desktop.h).
#include <X11/extensions/Xinerama.h>
#include <gdk/gdkx.h>

#include "forms/desktop.h"

namespace forms {

std::vector<GdkRectangle> monitorsOf(GdkScreen* screen) {
  std::vector<GdkRectangle> monitors(static_cast<std::size_t>(gdk_screen_get_n_monitors(screen)));
  for (std::size_t i = 0; i < monitors.size(); ++i)
    gdk_screen_get_monitor_geometry(screen, static_cast<gint>(i), &monitors[i]);
  if (monitors.size() > 1) return monitors;
  // GDK 2 takes the monitors from RandR wherever RandR answers, and never asks
  // Xinerama then; a server that joins its screens through Xinerama alone
  // (Xephyr with several screens, older multi-head drivers) reports a single
  // RandR monitor, the first head, and the rest of the screen would lie on no
  // monitor at all.
  Display* display = GDK_SCREEN_XDISPLAY(screen);
  int events = 0, errors = 0, count = 0;
  if (!XineramaQueryExtension(display, &events, &errors) || !XineramaIsActive(display)) return monitors;
  XineramaScreenInfo* heads = XineramaQueryScreens(display, &count);
  if (heads && count > 1) {
    monitors.clear();
    for (int i = 0; i < count; ++i) monitors.push_back(GdkRectangle{heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height});
  }
  if (heads) XFree(heads);
  return monitors;
}

}  // namespace forms
