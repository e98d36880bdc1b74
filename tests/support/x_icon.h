#pragma once
// A window's icon as a window manager reads it: the _NET_WM_ICON property,
// each image as its width, its height and then width x height pixels, and the
// old-style pixmap of its WM hints.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

namespace testing_support {

// The items of `window`'s _NET_WM_ICON, one 32-bit value in each (Xlib hands
// them over as longs); empty while it has none.
inline std::vector<unsigned long> iconProperty(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1L << 22, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.reserve(count);
    for (unsigned long i = 0; i < count; ++i) items.push_back(values[i] & 0xFFFFFFFFul);
  }
  if (data) XFree(data);
  return items;
}

// Whether `window` carries the old-style icon pixmap that window managers
// without _NET_WM_ICON show.
inline bool hasIconPixmap(Display* display, Window window) {
  XWMHints* hints = XGetWMHints(display, window);
  const bool has = hints && (hints->flags & IconPixmapHint) && hints->icon_pixmap != None;
  if (hints) XFree(hints);
  return has;
}

}  // namespace testing_support
