// GTK 2: the screen's monitors, from GDK or else from Xinerama (see
// forms/desktop.h).
#include "forms/desktop.h"
#include "forms/x11.h"

namespace forms {

std::vector<GdkRectangle> monitorsOf(GdkScreen* screen) {
  std::vector<GdkRectangle> monitors(static_cast<std::size_t>(gdk_screen_get_n_monitors(screen)));
  for (std::size_t i = 0; i < monitors.size(); ++i)
    gdk_screen_get_monitor_geometry(screen, static_cast<gint>(i), &monitors[i]);
  if (monitors.size() > 1) return monitors;
  // GDK 2 never asks Xinerama (see forms/x11.h).
  if (std::vector<GdkRectangle> heads = xineramaHeads(screen); !heads.empty()) return heads;
  return monitors;
}

}  // namespace forms
