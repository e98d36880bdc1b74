#include "forms/window_icon.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <cstdlib>
#include <vector>

namespace forms {

namespace {

const char kGiven[] = "forms-window-icon";

// Whether `window` has been given the icon.
bool hasWindowIcon(GdkWindow* window) { return window && g_object_get_data(G_OBJECT(window), kGiven); }

// The property is written a slice at a time: Xlib hands 32-bit items over as
// longs, and the six sizes in one buffer would take 700 KB for a moment.
constexpr std::size_t kSliceItems = 8192;

void writeIconProperty(GdkWindow* window, GList* icons) {
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const Window xid = GDK_WINDOW_XID(window);
  const Atom atom = gdk_x11_get_xatom_by_name_for_display(gdk_drawable_get_display(window), "_NET_WM_ICON");
  std::vector<unsigned long> slice;
  slice.reserve(kSliceItems);
  int mode = PropModeReplace;
  const auto flush = [&] {
    XChangeProperty(display, xid, atom, XA_CARDINAL, 32, mode, reinterpret_cast<const unsigned char*>(slice.data()),
                    static_cast<int>(slice.size()));
    mode = PropModeAppend;
    slice.clear();
  };
  const auto put = [&](unsigned long item) {
    slice.push_back(item);
    if (slice.size() == kSliceItems) flush();
  };
  // A window manager that reads it between two slices finds the sizes written
  // so far, the last one cut short, and reads it again at the next change.
  for (GList* it = icons; it; it = it->next) {
    GdkPixbuf* icon = GDK_PIXBUF(it->data);
    const int width = gdk_pixbuf_get_width(icon), height = gdk_pixbuf_get_height(icon);
    const int stride = gdk_pixbuf_get_rowstride(icon), channels = gdk_pixbuf_get_n_channels(icon);
    const bool alpha = gdk_pixbuf_get_has_alpha(icon);
    const guint8* pixels = gdk_pixbuf_read_pixels(icon);
    put(static_cast<unsigned long>(width));
    put(static_cast<unsigned long>(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const guint8* p = pixels + y * stride + x * channels;
        const unsigned long a = alpha ? p[3] : 0xFF;
        put(a << 24 | static_cast<unsigned long>(p[0]) << 16 | static_cast<unsigned long>(p[1]) << 8 | p[2]);
      }
  }
  if (!slice.empty() || mode == PropModeReplace) flush();
}

// The size closest to 48 pixels, which window managers of the old kind show.
GdkPixbuf* oldStyleImage(GList* icons) {
  GdkPixbuf* best = nullptr;
  for (GList* it = icons; it; it = it->next) {
    GdkPixbuf* icon = GDK_PIXBUF(it->data);
    if (!best || std::abs(gdk_pixbuf_get_width(icon) - 48) < std::abs(gdk_pixbuf_get_width(best) - 48)) best = icon;
  }
  return best;
}

// The old-style icon: a pixmap in the window's own pixel format, and a mask of
// the pixels at least half opaque. Made with Xlib's plain image upload, which
// needs no shared-memory scratch images of GDK's kept for the program's life.
void writeOldStyleIcon(GdkWindow* window, GdkPixbuf* icon) {
  GdkVisual* visual = gdk_drawable_get_visual(window);
  if (!visual || visual->type != GDK_VISUAL_TRUE_COLOR) return;
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const int width = gdk_pixbuf_get_width(icon), height = gdk_pixbuf_get_height(icon);
  const int stride = gdk_pixbuf_get_rowstride(icon), channels = gdk_pixbuf_get_n_channels(icon);
  const bool alpha = gdk_pixbuf_get_has_alpha(icon);
  const guint8* pixels = gdk_pixbuf_read_pixels(icon);

  GdkPixmap* pixmap = gdk_pixmap_new(window, width, height, visual->depth);
  XImage* image = XCreateImage(display, GDK_VISUAL_XVISUAL(visual), visual->depth, ZPixmap, 0, nullptr,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (!image) {
    g_object_unref(pixmap);
    return;
  }
  std::vector<char> data(static_cast<std::size_t>(image->bytes_per_line) * height);
  image->data = data.data();
  const int rowBytes = (width + 7) / 8;
  std::vector<char> maskBits(static_cast<std::size_t>(rowBytes) * height, 0);
  const auto channel = [](guint8 value, int shift, int precision) {
    return static_cast<unsigned long>(value >> (8 - precision)) << shift;
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const guint8* p = pixels + y * stride + x * channels;
      XPutPixel(image, x, y,
                channel(p[0], visual->red_shift, visual->red_prec) |
                    channel(p[1], visual->green_shift, visual->green_prec) |
                    channel(p[2], visual->blue_shift, visual->blue_prec));
      if (!alpha || p[3] >= 128) maskBits[static_cast<std::size_t>(y) * rowBytes + x / 8] |= static_cast<char>(1 << (x % 8));
    }
  GC gc = XCreateGC(display, GDK_PIXMAP_XID(pixmap), 0, nullptr);
  XPutImage(display, GDK_PIXMAP_XID(pixmap), gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  XFreeGC(display, gc);
  image->data = nullptr;  // the vector's
  XDestroyImage(image);
  GdkBitmap* mask = gdk_bitmap_create_from_data(window, maskBits.data(), width, height);
  gdk_window_set_icon(window, nullptr, pixmap, mask);
  // The window manager reads them for as long as the window lives.
  g_object_set_data_full(G_OBJECT(window), "forms-window-icon-pixmap", pixmap, g_object_unref);
  g_object_set_data_full(G_OBJECT(window), "forms-window-icon-mask", mask, g_object_unref);
}

}  // namespace

bool setWindowIcon(GdkWindow* window, GList* icons) {
  if (!window || !icons || hasWindowIcon(window)) return false;
  writeIconProperty(window, icons);
  if (GdkPixbuf* icon = oldStyleImage(icons)) writeOldStyleIcon(window, icon);
  g_object_set_data(G_OBJECT(window), kGiven, GINT_TO_POINTER(1));
  return true;
}

}  // namespace forms
