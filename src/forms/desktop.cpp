#include "forms/desktop.h"

#include <algorithm>

namespace forms {

GdkRectangle monitorOf(GdkWindow* window) {
  GdkScreen* screen = gdk_window_get_screen(window);
  GdkRectangle monitor;
  gdk_screen_get_monitor_geometry(screen, gdk_screen_get_monitor_at_window(screen, window), &monitor);
  return monitor;
}

GdkRectangle monitorAt(GdkScreen* screen, int x, int y) {
  GdkRectangle monitor;
  gdk_screen_get_monitor_geometry(screen, gdk_screen_get_monitor_at_point(screen, x, y), &monitor);
  return monitor;
}

GdkRectangle keptInside(GdkRectangle area, const GdkRectangle& bounds) {
  area.x = std::max(std::min(area.x, bounds.x + bounds.width - area.width), bounds.x);
  area.y = std::max(std::min(area.y, bounds.y + bounds.height - area.height), bounds.y);
  return area;
}

}  // namespace forms
