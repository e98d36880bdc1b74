#include "forms/x11.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/render.h>
#include <gdk/gdkx.h>

namespace forms {

namespace {

XErrorHandler toolkitErrorHandler = nullptr;
// The RENDER extension's BadPicture, which the server numbers when it starts; 0
// while unknown.
int badPictureError = 0;
bool sizeFilterAdded = false;

// Another program may destroy our windows at any moment, and until the news of
// it reaches us, requests already on their way to those windows fail. GDK takes
// every X error for a bug of ours and ends the program; these are dropped
// instead: a window or drawable that is gone, and the pixmaps, graphics
// contexts and pictures that were to be made on it (their creation failed, so
// every later use fails too) or that the server freed with it.
//
// A pixmap the server cannot make is dropped the same way, and only that
// BadAlloc: a server short of memory refuses the pixmap that a window is drawn
// through. That frame is not drawn, and the pixmap's later uses fail as those
// above do.
int onXError(Display* display, XErrorEvent* error) {
  const int code = error->error_code;
  if (code == BadWindow || code == BadDrawable || code == BadPixmap || code == BadGC ||
      (badPictureError != 0 && code == badPictureError) ||
      (code == BadAlloc && error->request_code == X_CreatePixmap))
    return 0;
  return toolkitErrorHandler ? toolkitErrorHandler(display, error) : 0;
}

// RENDER numbers its errors from a base the server gives out; BadPicture is its
// second one.
int renderBadPictureError(Display* display) {
  int opcode = 0;
  int firstEvent = 0;
  int firstError = 0;
  if (!XQueryExtension(display, "RENDER", &opcode, &firstEvent, &firstError)) return 0;
  return firstError + BadPicture;
}

// Any client may send a window a ConfigureNotify of its own: a window manager
// does so to tell the window where it has put it, and anyone else may say any
// size. GDK takes a sent notice's size for the window's own and clips all the
// window's drawing to it from then on, so that what lies outside stays blank
// once it has been covered and uncovered; GTK lays the window out at that
// size, through a pixmap the server may be unable to make. The size of a sent
// notice is the server's, then, whoever sent it; its place stands. Asking for
// the size of a window that is gone fails with BadDrawable, which onXError
// drops.
GdkFilterReturn takeTheServersSize(GdkXEvent* xevent, GdkEvent*, gpointer) {
  XConfigureEvent& notice = static_cast<XEvent*>(xevent)->xconfigure;
  if (notice.type != ConfigureNotify || !notice.send_event || notice.event != notice.window)
    return GDK_FILTER_CONTINUE;
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  const Status known = XGetGeometry(notice.display, notice.window, &root, &x, &y, &width, &height, &border, &depth);
  // A window that is gone has no size to tell.
  if (!known) return GDK_FILTER_REMOVE;
  notice.width = static_cast<int>(width);
  notice.height = static_cast<int>(height);
  return GDK_FILTER_CONTINUE;
}

// GTK 3 may run on another backend, Wayland say, where none of this applies.
bool isX11(GdkDisplay* display) {
#if GTK_MAJOR_VERSION >= 3
  return GDK_IS_X11_DISPLAY(display);
#else
  (void)display;
  return true;
#endif
}

}  // namespace

void guardXDisplay(GdkDisplay* display) {
  if (!isX11(display)) return;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  badPictureError = renderBadPictureError(xdisplay);
  if (const XErrorHandler previous = XSetErrorHandler(onXError); previous != onXError)
    toolkitErrorHandler = previous;
  if (!sizeFilterAdded) {
    gdk_window_add_filter(nullptr, takeTheServersSize, nullptr);
    sizeFilterAdded = true;
  }
}

std::vector<GdkRectangle> xineramaHeads(GdkScreen* screen) {
  std::vector<GdkRectangle> monitors;
  if (!isX11(gdk_screen_get_display(screen))) return monitors;
  Display* display = GDK_SCREEN_XDISPLAY(screen);
  int events = 0, errors = 0, count = 0;
  if (!XineramaQueryExtension(display, &events, &errors) || !XineramaIsActive(display)) return monitors;
  XineramaScreenInfo* heads = XineramaQueryScreens(display, &count);
  if (heads && count > 1)
    for (int i = 0; i < count; ++i) monitors.push_back(GdkRectangle{heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height});
  if (heads) XFree(heads);
  return monitors;
}

}  // namespace forms
