#include "forms/window_icon.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <gdk/gdkx.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace forms {

namespace {

const char kGiven[] = "forms-window-icon";

// Whether `window` has been given the icon.
bool hasWindowIcon(GdkWindow* window) { return window && g_object_get_data(G_OBJECT(window), kGiven); }

// Where an icon's pixels are read from. Pixels that lie in place in the
// program's own file, as those of its resource bundle do, are read through
// that file: read through the mapping, every page of them would become the
// program's, and with each the block of pages around it that the kernel maps
// at one fault, the six sizes' 350 KiB and what lies beside them, only to be
// given back. Pixels anywhere else, or when the file cannot be read, are read
// where they are.
class PixelSource {
 public:
  PixelSource() = default;
  PixelSource(const PixelSource&) = delete;
  PixelSource& operator=(const PixelSource&) = delete;
  ~PixelSource() {
    if (fd_ >= 0) close(fd_);
  }

  // Copies the `length` bytes at `where` to `out`.
  void copy(const guint8* where, std::size_t length, guint8* out) {
    const Place place = locate(where, length);
    if (place.offset >= 0 && openProgram(place) && readProgram(place.offset, length, out)) return;
    std::memcpy(out, where, length);
  }

 private:
  struct Place {
    off_t offset = -1;  // in the program's file; -1 when the bytes are not all in it
    const guint8* head = nullptr;  // the program's first page as loaded
    std::size_t headLength = 0;
  };

  // Where the bytes lie in the program's file: in one of its read-only
  // segments, whose bytes are the file's as they stand.
  static Place locate(const guint8* where, std::size_t length) {
    struct Lookup {
      std::uintptr_t begin, end;
      Place place;
    } lookup{reinterpret_cast<std::uintptr_t>(where), reinterpret_cast<std::uintptr_t>(where) + length, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
          auto* lookup = static_cast<Lookup*>(data);
          if (info->dlpi_name && info->dlpi_name[0]) return 1;  // the program comes first
          for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& segment = info->dlpi_phdr[i];
            if (segment.p_type != PT_LOAD) continue;
            const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
            if (segment.p_offset == 0) {
              lookup->place.head = reinterpret_cast<const guint8*>(start);
              lookup->place.headLength = std::min<std::size_t>(segment.p_filesz, 4096);
            }
            if (!(segment.p_flags & PF_W) && lookup->begin >= start && lookup->end <= start + segment.p_filesz)
              lookup->place.offset = static_cast<off_t>(segment.p_offset + (lookup->begin - start));
          }
          return 1;
        },
        &lookup);
    if (!lookup.place.head) lookup.place.offset = -1;
    return lookup.place;
  }

  // Opens the program's file once, and keeps it only when it is the file the
  // program was loaded from: its first page, which holds the build's id, as
  // loaded.
  bool openProgram(const Place& place) {
    if (fd_ != kUnopened) return fd_ >= 0;
    fd_ = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    std::vector<guint8> head(place.headLength);
    if (!readProgram(0, head.size(), head.data()) || std::memcmp(head.data(), place.head, head.size()) != 0) {
      close(fd_);
      fd_ = -1;
    }
    return fd_ >= 0;
  }

  bool readProgram(off_t offset, std::size_t length, guint8* out) const {
    for (std::size_t done = 0; done < length;) {
      const ssize_t got = pread(fd_, out + done, length - done, offset + static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

  static constexpr int kUnopened = -2;
  int fd_ = kUnopened;  // the program's file, or -1 when it cannot be read
};

// The property is written a slice at a time: Xlib hands 32-bit items over as
// longs, and the six sizes in one buffer would take 700 KB for a moment. The
// pixels come a few rows at a time.
constexpr std::size_t kSliceItems = 4096;
constexpr std::size_t kRowBytes = 16384;

void writeIconProperty(GdkWindow* window, GList* icons, PixelSource& source) {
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
  std::vector<guint8> rows;
  // A window manager that reads it between two slices finds the sizes written
  // so far, the last one cut short, and reads it again at the next change.
  for (GList* it = icons; it; it = it->next) {
    GdkPixbuf* icon = GDK_PIXBUF(it->data);
    const int width = gdk_pixbuf_get_width(icon), height = gdk_pixbuf_get_height(icon);
    const int stride = gdk_pixbuf_get_rowstride(icon), channels = gdk_pixbuf_get_n_channels(icon);
    const bool alpha = gdk_pixbuf_get_has_alpha(icon);
    const guint8* pixels = gdk_pixbuf_read_pixels(icon);
    const std::size_t rowLength = static_cast<std::size_t>(width) * channels;
    const int rowsAtOnce = std::max(1, static_cast<int>(kRowBytes / static_cast<std::size_t>(stride)));
    put(static_cast<unsigned long>(width));
    put(static_cast<unsigned long>(height));
    for (int top = 0; top < height; top += rowsAtOnce) {
      const int count = std::min(rowsAtOnce, height - top);
      // The last row of an image may stop at its pixels, short of a whole stride.
      rows.resize(static_cast<std::size_t>(count - 1) * stride + rowLength);
      source.copy(pixels + static_cast<std::size_t>(top) * stride, rows.size(), rows.data());
      for (int y = 0; y < count; ++y)
        for (int x = 0; x < width; ++x) {
          const guint8* p = rows.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * channels;
          const unsigned long a = alpha ? p[3] : 0xFF;
          put(a << 24 | static_cast<unsigned long>(p[0]) << 16 | static_cast<unsigned long>(p[1]) << 8 | p[2]);
        }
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
void writeOldStyleIcon(GdkWindow* window, GdkPixbuf* icon, PixelSource& source) {
  GdkVisual* visual = gdk_drawable_get_visual(window);
  if (!visual || visual->type != GDK_VISUAL_TRUE_COLOR) return;
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const int width = gdk_pixbuf_get_width(icon), height = gdk_pixbuf_get_height(icon);
  const int stride = gdk_pixbuf_get_rowstride(icon), channels = gdk_pixbuf_get_n_channels(icon);
  const bool alpha = gdk_pixbuf_get_has_alpha(icon);
  std::vector<guint8> imagePixels(gdk_pixbuf_get_byte_length(icon));
  source.copy(gdk_pixbuf_read_pixels(icon), imagePixels.size(), imagePixels.data());
  const guint8* pixels = imagePixels.data();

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
  PixelSource source;
  writeIconProperty(window, icons, source);
  if (GdkPixbuf* icon = oldStyleImage(icons)) writeOldStyleIcon(window, icon, source);
  g_object_set_data(G_OBJECT(window), kGiven, GINT_TO_POINTER(1));
  return true;
}

}  // namespace forms
