/*
 * Finds the monitor that a window or a point belongs to, and keeps a rectangle inside given
 * bounds. A window goes to the monitor its frame overlaps most, else to the one nearest its
 * centre; a point goes to the monitor nearest it, by squared distance.
 */
#include "forms/desktop.h"

#include <algorithm>
#include <limits>

namespace forms {

namespace {

// How far the point (`x`, `y`) lies from `area`, squared; 0 inside it.
long distanceSquared(const GdkRectangle& area, int x, int y) {
  // The far edge is at width - 1: with area.x 0 and width 100, x 105 gives dx 6, and x 99 gives 0.
  const long dx = x < area.x ? area.x - x : (x >= area.x + area.width ? x - (area.x + area.width - 1) : 0);
  const long dy = y < area.y ? area.y - y : (y >= area.y + area.height ? y - (area.y + area.height - 1) : 0);
  return dx * dx + dy * dy;
}

GdkRectangle nearest(const std::vector<GdkRectangle>& monitors, int x, int y) {
  GdkRectangle best = monitors.front();
  long bestDistance = std::numeric_limits<long>::max();
  for (const GdkRectangle& monitor : monitors) {
    const long d = distanceSquared(monitor, x, y);
    // The strict comparison keeps the first of monitors that are equally near.
    if (d < bestDistance) {
      best = monitor;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace

GdkRectangle monitorOf(GdkWindow* window) {
  GdkRectangle frame;
  gdk_window_get_frame_extents(window, &frame);
  const std::vector<GdkRectangle> monitors = monitorsOf(gdk_window_get_screen(window));
  const GdkRectangle* best = nullptr;
  long bestArea = 0;
  for (const GdkRectangle& monitor : monitors) {
    GdkRectangle common;
    if (!gdk_rectangle_intersect(&frame, &monitor, &common)) continue;
    const long area = static_cast<long>(common.width) * common.height;
    if (area > bestArea) {
      best = &monitor;
      bestArea = area;
    }
  }
  return best ? *best : nearest(monitors, frame.x + frame.width / 2, frame.y + frame.height / 2);
}

GdkRectangle monitorAt(GdkScreen* screen, int x, int y) { return nearest(monitorsOf(screen), x, y); }

GdkRectangle keptInside(GdkRectangle area, const GdkRectangle& bounds) {
  // The far edge is applied first and the near edge last, so an area wider than its bounds lands
  // on their near edge: width 300 in bounds at x 0 with width 200 gives x 0.
  area.x = std::max(std::min(area.x, bounds.x + bounds.width - area.width), bounds.x);
  area.y = std::max(std::min(area.y, bounds.y + bounds.height - area.height), bounds.y);
  return area;
}

}  // namespace forms
