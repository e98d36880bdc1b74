// GTK 3: the display's monitors, from GDK (see forms/desktop.h), and on an X
// display whose RandR tells of one monitor, from Xinerama; on Wayland the
// compositor tells of its outputs.
#include "forms/desktop.h"
#include "forms/x11.h"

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
  if (monitors.size() > 1) return monitors;
  // GDK 3, as GDK 2, never asks Xinerama (see forms/x11.h).
  if (std::vector<GdkRectangle> heads = xineramaHeads(screen); !heads.empty()) return heads;
  return monitors;
}

}  // namespace forms
