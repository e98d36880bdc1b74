// GTK 3: the display's monitors, from GDK (see forms/desktop.h), and on an X
// display whose RandR tells of one monitor, from Xinerama; on Wayland the
// compositor tells of its outputs.
#include <X11/extensions/Xinerama.h>
#include <gdk/gdkx.h>

#include "forms/desktop.h"

namespace forms {

std::vector<GdkRectangle> monitorsOf(GdkScreen* screen) {
  GdkDisplay* display = gdk_screen_get_display(screen);
  std::vector<GdkRectangle> monitors(static_cast<std::size_t>(gdk_display_get_n_monitors(display)));
  for (std::size_t i = 0; i < monitors.size(); ++i)
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, static_cast<int>(i)), &monitors[i]);
  // A display that tells of no monitor (one being set up) is one screen.
  if (monitors.empty()) {
    GdkRectangle whole{0, 0, 0, 0};
    if (GdkWindow* root = gdk_screen_get_root_window(screen)) {
      whole.width = gdk_window_get_width(root);
      whole.height = gdk_window_get_height(root);
    }
    monitors.push_back(whole);
  }
  if (monitors.size() > 1 || !GDK_IS_X11_DISPLAY(display)) return monitors;
  // GDK 3, as GDK 2, takes the monitors from RandR wherever RandR answers; a
  // server that joins its screens through Xinerama alone (Xephyr with several
  // screens, older multi-head drivers) reports a single RandR monitor, the
  // first head, and the rest of the screen would lie on no monitor at all.
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  int events = 0, errors = 0, count = 0;
  if (!XineramaQueryExtension(xdisplay, &events, &errors) || !XineramaIsActive(xdisplay)) return monitors;
  XineramaScreenInfo* heads = XineramaQueryScreens(xdisplay, &count);
  if (heads && count > 1) {
    monitors.clear();
    for (int i = 0; i < count; ++i) monitors.push_back(GdkRectangle{heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height});
  }
  if (heads) XFree(heads);
  return monitors;
}

}  // namespace forms
