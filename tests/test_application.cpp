// The application object: the icon it gives every window, and the X errors
// it survives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "forms/application.h"
#include "support/game_fixture.h"
// Last: Xlib's macros (None, Success, Status...) would clash with GoogleTest's names.
#include <gdk/gdkx.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

#include "support/x_icon.h"

using testing_support::GameTest;

namespace {

using testing_support::runUntil;

// `window`'s _NET_WM_ICON items.
std::vector<unsigned long> offeredIcon(GtkWindow* window) {
  return testing_support::iconProperty(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()),
                                       GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))));
}

// The sizes of the icon images that `window` offers the window manager in
// _NET_WM_ICON, smallest first; empty while it offers none.
std::vector<int> offeredIconSizes(GtkWindow* window) {
  const std::vector<unsigned long> items = offeredIcon(window);
  std::vector<int> sizes;
  for (std::size_t i = 0; i + 2 <= items.size(); i += 2 + items[i] * items[i + 1])
    sizes.push_back(static_cast<int>(items[i]));
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

// The first pixel where an image that `window` offers in _NET_WM_ICON differs
// from the icon image of its size in `icons`, as "size: x,y"; empty when every
// offered image is its icon image, pixel for pixel.
std::string firstOfferedIconDifference(GtkWindow* window, GList* icons) {
  const std::vector<unsigned long> items = offeredIcon(window);
  if (items.empty()) return "no _NET_WM_ICON";
  for (std::size_t i = 0; i + 2 <= items.size(); i += 2 + items[i] * items[i + 1]) {
    const int size = static_cast<int>(items[i]);
    GdkPixbuf* image = nullptr;
    for (GList* it = icons; it; it = it->next)
      if (gdk_pixbuf_get_width(GDK_PIXBUF(it->data)) == size) image = GDK_PIXBUF(it->data);
    if (!image) return std::to_string(size) + ": no such icon image";
    const guchar* pixels = gdk_pixbuf_read_pixels(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const guchar* p = pixels + y * stride + x * 4;
        const unsigned long argb = static_cast<unsigned long>(p[3]) << 24 | static_cast<unsigned long>(p[0]) << 16 |
                                   static_cast<unsigned long>(p[1]) << 8 | p[2];
        const std::size_t at = i + 2 + static_cast<std::size_t>(y * size + x);
        if (at >= items.size() || items[at] != argb)
          return std::to_string(size) + ": " + std::to_string(x) + "," + std::to_string(y);
      }
  }
  return "";
}

// Whether `window` also carries the old-style icon pixmap.
bool hasIconPixmap(GtkWindow* window) {
  return testing_support::hasIconPixmap(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()),
                                        GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))));
}

// The old-style icon pixmap's colour at (x, y) as 0xRRGGBB, read back from
// the X server in the window's visual's format; -1 without a pixmap.
long iconPixmapColour(GtkWindow* window, int x, int y) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XWMHints* hints = XGetWMHints(display, GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))));
  long colour = -1;
  if (hints && (hints->flags & IconPixmapHint) && hints->icon_pixmap != None) {
    if (XImage* image = XGetImage(display, hints->icon_pixmap, x, y, 1, 1, AllPlanes, ZPixmap)) {
      const unsigned long pixel = XGetPixel(image, 0, 0);
      const auto part = [&](unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++shift;
        return static_cast<long>(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
      };
      // An image of a pixmap carries no colour masks: they are the visual's.
      const Visual* visual = GDK_VISUAL_XVISUAL(gdk_window_get_visual(gtk_widget_get_window(GTK_WIDGET(window))));
      colour = part(visual->red_mask) << 16 | part(visual->green_mask) << 8 | part(visual->blue_mask);
      XDestroyImage(image);
    }
  }
  if (hints) XFree(hints);
  return colour;
}

}  // namespace

TEST_F(GameTest, ApplicationIconComesInSixSizesAndBothWindowsShowIt) {
  testing_support::initializeApplication();
  const std::vector<int> six{16, 32, 48, 64, 128, 256};

  // The game window takes the icon once it has drawn its first frame.
  start();
  ASSERT_TRUE(runUntil([&] { return gtk_widget_get_realized(window()) && grid().paintCount() > 0; }));
  ASSERT_TRUE(runUntil([&] { return !offeredIconSizes(Form1->window()).empty(); }))
      << "the game window never showed the icon";
  EXPECT_EQ(offeredIconSizes(Form1->window()), six);
  EXPECT_TRUE(hasIconPixmap(Form1->window()));

  // Windows realised later, the information window among them, are given the same images.
  GList* icons = forms::application().icons();
  std::vector<int> sizes;
  for (GList* it = icons; it; it = it->next) {
    GdkPixbuf* icon = GDK_PIXBUF(it->data);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), gdk_pixbuf_get_height(icon)) << "not square";
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
    sizes.push_back(gdk_pixbuf_get_width(icon));
  }
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, six);
  // The old-style hints reach the X server only once a window is mapped.
  Form2->Show();
  ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(Form2->window())); }));
  EXPECT_EQ(offeredIconSizes(Form2->window()), six);
  EXPECT_TRUE(hasIconPixmap(Form2->window()));
  // Both carry the images themselves, pixel for pixel.
  EXPECT_EQ(firstOfferedIconDifference(Form1->window(), icons), "") << "the game window's icon differs at";
  EXPECT_EQ(firstOfferedIconDifference(Form2->window(), icons), "") << "the information window's icon differs at";

  // The largest: clear outside the round button, blue on it, the black paw in the middle.
  GdkPixbuf* largest = nullptr;
  for (GList* it = icons; it; it = it->next)
    if (gdk_pixbuf_get_width(GDK_PIXBUF(it->data)) == 256) largest = GDK_PIXBUF(it->data);
  ASSERT_NE(largest, nullptr);
  const auto pixel = [&](int x, int y) {
    return gdk_pixbuf_get_pixels(largest) + y * gdk_pixbuf_get_rowstride(largest) + x * 4;
  };
  EXPECT_EQ(pixel(2, 2)[3], 0) << "the corner is not transparent";
  const guchar* blue = pixel(128, 40);
  EXPECT_EQ(blue[3], 255);
  EXPECT_GT(blue[2], blue[0] + 60) << "the button is not blue";
  const guchar* pad = pixel(128, 164);
  EXPECT_LT(pad[0] + pad[1] + pad[2], 40) << "the paw's pad is not black";

  // The old-style pixmap is the 48-pixel image, in the window's own colours.
  if (GTK_MAJOR_VERSION >= 3)
    GTEST_SKIP() << "GTK 3 makes the WM hints' pixmap itself from the icon list, and has no call that gives "
                    "a window another";
  GdkPixbuf* medium = nullptr;
  for (GList* it = icons; it; it = it->next)
    if (gdk_pixbuf_get_width(GDK_PIXBUF(it->data)) == 48) medium = GDK_PIXBUF(it->data);
  ASSERT_NE(medium, nullptr);
  for (const auto& [x, y] : {std::pair{24, 8}, std::pair{24, 31}}) {
    const guchar* p = gdk_pixbuf_get_pixels(medium) + y * gdk_pixbuf_get_rowstride(medium) + x * 4;
    ASSERT_EQ(p[3], 255) << "the test point " << x << "," << y << " is not opaque";
    const long expected = long{p[0]} << 16 | long{p[1]} << 8 | p[2];
    EXPECT_EQ(iconPixmapColour(Form1->window(), x, y), expected) << "old-style icon at " << x << "," << y;
  }
}

// Another program may destroy one of our windows while requests on it are still
// on their way. Whatever was to be made on that window then never exists, and
// the server frees the RENDER pictures drawn on it with it, so every later use
// of them fails too. None of those errors may end the program, as GDK's own
// handler would (it exits with status 1, naming the error).
TEST(XErrors, WhatWasMadeOnAWindowAnotherProgramDestroyedDoesNotEndTheProgram) {
  testing_support::initializeApplication();
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 8, 8, 0, 0, 0);
  XRenderPictFormat* format = XRenderFindVisualFormat(display, DefaultVisual(display, screen));
  ASSERT_NE(format, nullptr);
  const Picture picture = XRenderCreatePicture(display, window, format, 0, nullptr);
  XSync(display, False);

  Display* other = XOpenDisplay(DisplayString(display));
  ASSERT_NE(other, nullptr);
  XDestroyWindow(other, window);
  XSync(other, False);
  XCloseDisplay(other);

  // BadPicture: the picture went with its window.
  const XRenderColor black{0, 0, 0, 0xffff};
  XRenderFillRectangle(display, PictOpSrc, picture, &black, 0, 0, 1, 1);
  // BadDrawable, then BadPixmap: a pixmap asked for on the window never was.
  const Pixmap pixmap = XCreatePixmap(display, window, 4, 4, DefaultDepth(display, screen));
  XFreePixmap(display, pixmap);
  // BadDrawable, then BadGC: the same for a graphics context.
  GC gc = XCreateGC(display, window, 0, nullptr);
  XRectangle clip{0, 0, 1, 1};
  XSetClipRectangles(display, gc, 0, 0, &clip, 1, Unsorted);
  XFreeGC(display, gc);
  XSync(display, False);
  // Still here: each error was dropped rather than taken for a bug of ours.
  EXPECT_TRUE(gdk_display_get_default() != nullptr);
}

// A server short of memory, or a size past what a pixmap can have, refuses the
// pixmap that a window is drawn through: BadAlloc, then BadPixmap for its
// later uses. The frame is lost, not the program.
TEST(XErrors, APixmapTheServerCannotMakeDoesNotEndTheProgram) {
  testing_support::initializeApplication();
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 8, 8, 0, 0, 0);
  const Pixmap pixmap = XCreatePixmap(display, window, 32768, 8, DefaultDepth(display, screen));
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XFreeGC(display, gc);
  XFreePixmap(display, pixmap);
  XDestroyWindow(display, window);
  XSync(display, False);
  EXPECT_TRUE(gdk_display_get_default() != nullptr);
}
