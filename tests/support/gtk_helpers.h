#pragma once
// Driving real GTK widgets from a test: the event loop, key events and what
// GTK's own dialogs show. Acting inside their modal loops is modal_steps.h's.
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Handles every event and idle callback that is pending now.
void pump();
// The same, and then every event that the X server sends in answer to what
// they did, until a round trip to the server brings no more: a new title's
// PropertyNotify, say, is still on its way when pump() finds the queue empty.
void settle();
// Runs the event loop until `done` holds or `timeout` of real time has passed;
// returns whether it holds.
bool runUntil(const std::function<bool()>& done,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// Sends a key press (and, with `release`, its release) for `keyval` to
// `window`, as the X server would: the event carries the hardware keycode of
// the key that types `keyval` in the current keymap, and goes through GDK's
// queue and GTK's own dispatch. `state` holds the modifier masks.
void pressKey(GtkWidget* window, guint keyval, guint state = 0, bool release = true);
// The same for a key given by its hardware keycode, in keymap group `group`.
void pressKeycode(GtkWidget* window, guint16 keycode, guint state = 0, guint8 group = 0, bool release = true);
// Only the release of the key that types `keyval`, as the X server sends it when a key goes up.
void releaseKey(GtkWidget* window, guint keyval);
// The key that types `keyval` at the base level of the first group; 0 if none does.
guint16 keycodeOf(guint keyval);
// Asks `window` to close as the window manager's close command does.
void sendDelete(GtkWidget* window);

// The same key press and release, and close request, put on GDK's queue only:
// they are handled by whatever loop runs next, a modal one included.
void queueKey(GtkWidget* window, guint keyval, guint state = 0);
void queueDelete(GtkWidget* window);

// The visible GTK message dialogs, newest last.
std::vector<GtkMessageDialog*> openMessageDialogs();
// The string property `name` of `object`; empty when it is unset.
std::string stringProperty(gpointer object, const char* name);
// The primary text of a message dialog.
std::string dialogText(GtkMessageDialog* dialog);
std::string dialogTitle(GtkMessageDialog* dialog);
GtkMessageType dialogType(GtkMessageDialog* dialog);
// Clicks the dialog's button for `response`, as a person's click does.
void clickButton(GtkMessageDialog* dialog, gint response);

// The ink of `label`'s text as GTK draws it, in the coordinates of `area`, a
// widget of the same window; `origin`, if given, gets where the label's
// layout starts there.
PangoRectangle labelInk(GtkLabel* label, GtkWidget* area, GdkPoint* origin = nullptr);
// The ink that `label`'s text would have at `size` (Pango units) of the font
// it is drawn in, drawn where GTK draws it now, in the coordinates of `area`.
PangoRectangle labelInkAt(GtkLabel* label, GtkWidget* area, int size);

// The size that `widget`'s content asks for: its own request, before a size
// fixed with gtk_widget_set_size_request takes its place. A widget whose
// content asks for more than its fixed size is squeezed by GTK.
GtkRequisition contentRequest(GtkWidget* widget);
// The height fixed with gtk_widget_set_size_request; -1 when none is.
int fixedHeight(GtkWidget* widget);

// Finds a window among GTK's toplevels by its title; nullptr if none.
GtkWindow* findWindow(const std::string& title);

// What the tests do that GTK 2 and GTK 3 do each their own way, in one place.
// The pixels of `window`'s area (x, y, width, height), as the screen shows them.
GdkPixbuf* windowShot(GdkWindow* window, int x, int y, int width, int height);
// Has every window draw what it has been asked to, now.
void drawPending();
// A copy of the font `widget` draws its text in now, for the caller to free.
PangoFontDescription* drawnFont(GtkWidget* widget);
// The size, in Pango units, of the font `widget` draws its text in now.
int drawnFontSize(GtkWidget* widget);
// The box round what `window` has been asked to draw and has not drawn yet;
// false when nothing waits.
bool pendingRedraw(GdkWindow* window, GdkRectangle& box);
// Gives widgets named `name` the font `font` ("Sans 14"), as a theme would.
void themeFontForName(const char* name, const char* font);
// The background of the window `window` in its theme, 8 bits a channel.
void windowBackground(GtkWidget* window, int rgb[3]);
// The size `widget` asks for in its container.
GtkRequisition askedSize(GtkWidget* widget);

}  // namespace testing_support
