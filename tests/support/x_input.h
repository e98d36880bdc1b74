#pragma once
// A person's input as an X client makes it, for the tests that drive the built
// program from outside (the program tests, the end-to-end suite) and for the
// bench: key presses and the pointer through XTest, and the window manager's
// close command.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <vector>

namespace testing_support {

// The key that types `keysym` in the keyboard map that `display` holds; 0 if none.
inline unsigned keycodeOf(Display* display, unsigned long keysym) { return XKeysymToKeycode(display, keysym); }

// The press (or release) of the key `keycode`, as the keyboard makes it.
inline void keyEvent(Display* display, unsigned keycode, bool press) {
  XTestFakeKeyEvent(display, keycode, press ? True : False, CurrentTime);
}

// A press and release of `keycode`, with the keys `held` pressed around it, sent at once.
inline void tapKeycode(Display* display, unsigned keycode, const std::vector<unsigned>& held = {}) {
  for (const unsigned key : held) keyEvent(display, key, true);
  keyEvent(display, keycode, true);
  keyEvent(display, keycode, false);
  for (auto it = held.rbegin(); it != held.rend(); ++it) keyEvent(display, *it, false);
  XFlush(display);
}

// The pointer moved to (`x`, `y`) on the screen, as a person's mouse moves it.
inline void movePointer(Display* display, int x, int y) { XTestFakeMotionEvent(display, -1, x, y, CurrentTime); }

// The press (or release) of mouse button `button`.
inline void buttonEvent(Display* display, unsigned button, bool press) {
  XTestFakeButtonEvent(display, button, press ? True : False, CurrentTime);
}

// The window manager's close command: a WM_DELETE_WINDOW client message.
inline void requestClose(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}

// A request about `window` that another client sends the window manager, as
// a client message to the root window (EWMH and ICCCM ask it so).
inline void askWindowManager(Display* display, Window window, const char* type, long first, long second = 0) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, type, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = first;
  event.xclient.data.l[1] = second;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(display, False);
}

// Another client's request that the window manager close `window`
// (_NET_CLOSE_WINDOW), as a taskbar or pager makes it; the manager closes the
// window as its own close button would. The 2 says that the request comes
// from a pager or taskbar, on the user's behalf.
inline void askWindowManagerToClose(Display* display, Window window) {
  askWindowManager(display, window, "_NET_CLOSE_WINDOW", CurrentTime, 2);
}

}  // namespace testing_support
