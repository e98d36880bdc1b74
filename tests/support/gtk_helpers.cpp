/*
 * Implements the test helpers declared in gtk_helpers.h on GDK and GTK directly: loops that drain
 * pending events, key events built by hand and put on GDK's queue, readers of message dialogs and
 * labels, and wrappers that pick the GTK 2 or GTK 3 call at compile time. Key helpers go from a
 * keyval to a keycode through the default display's keymap (entriesFor, keyFor, keycodeOf) or back
 * (keyvalFor). putKey then builds the event, and typeKey handles it with a pump between press and
 * release. The queue-only variants put events without pumping, so a loop that starts later, such
 * as a modal dialog's, handles them.
 */
#include "support/gtk_helpers.h"

#include <string>

#include "forms/styles.h"
#include "forms/widgets.h"

namespace testing_support {

// gtk_main_iteration_do(FALSE) never blocks, so this returns as soon as the queue is empty; events
// that the server sends afterwards are left for settle.
void pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void settle() {
  // The server sends the events that a request makes before its reply to any
  // later request, so after a round trip they are all in the queue.
  do {
    pump();
    // The loop repeats because handling newly arrived events may send further requests, whose
    // events come back only after another round trip.
    gdk_display_sync(gdk_display_get_default());
  } while (gtk_events_pending());
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // When idle it sleeps 1 ms instead of blocking in the main loop, so `done` is still polled
    // often when it depends on something that no GTK event signals; the deadline is checked only
    // between iterations, so a handler that blocks can overrun it.
    if (gtk_events_pending())
      gtk_main_iteration_do(FALSE);
    else
      g_usleep(1000);
  }
  return true;
}

namespace {

// gdk_event_put queues a copy, so the event built here is freed at once, together with the window
// reference and the string it holds.
void putKey(GtkWidget* window, GdkEventType type, guint keyval, guint16 keycode, guint state, guint8 group) {
  GdkEvent* event = gdk_event_new(type);
  GdkWindow* gdkWindow = gtk_widget_get_window(window);
  event->key.window = GDK_WINDOW(g_object_ref(gdkWindow));
  event->key.send_event = FALSE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.state = state;
  event->key.keyval = keyval;
  event->key.hardware_keycode = keycode;
  event->key.group = group;
  event->key.is_modifier = FALSE;
  // The string is freshly allocated because gdk_event_free frees it.
  event->key.string = g_strdup("");
  event->key.length = 0;
#if GTK_MAJOR_VERSION >= 3
  // GTK 3 takes a key event from the keyboard that typed it.
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(gdkWindow))));
#endif
  gdk_event_put(event);
  gdk_event_free(event);
}

// The keymap's entries for `keyval`: every key, group and level that types it.
std::vector<GdkKeymapKey> entriesFor(guint keyval) {
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  std::vector<GdkKeymapKey> entries;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &count))
    entries.assign(keys, keys + count);
  // When the lookup fails, keys stays nullptr, which g_free accepts.
  g_free(keys);
  return entries;
}

// The hardware keycode and group of the first key that types `keyval`.
void keyFor(guint keyval, guint16& keycode, guint8& group) {
  const auto entries = entriesFor(keyval);
  // A keyval that no key types gives keycode 0 and group 0, and the event is still sent. The
  // entry's level is dropped, so the caller's state is sent unchanged even when the first entry is
  // a shifted level.
  keycode = entries.empty() ? 0 : static_cast<guint16>(entries[0].keycode);
  group = entries.empty() ? 0 : static_cast<guint8>(entries[0].group);
}

guint keyvalFor(guint16 keycode, guint state, guint8 group) {
  guint keyval = 0;
  // On a keymap where a key types A at its shifted level, that key's keycode with GDK_SHIFT_MASK
  // gives GDK_KEY_A, which is what pressWith relies on.
  gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_display_get_default()), keycode, static_cast<GdkModifierType>(state),
                                      group, &keyval, nullptr, nullptr, nullptr);
  return keyval;
}

// A press, then its release if asked, each handled before the next.
void typeKey(GtkWidget* window, guint keyval, guint16 keycode, guint state, guint8 group, bool release) {
  // Pumping between press and release lets the press's handlers finish before the release arrives.
  putKey(window, GDK_KEY_PRESS, keyval, keycode, state, group);
  pump();
  if (release) {
    putKey(window, GDK_KEY_RELEASE, keyval, keycode, state, group);
    pump();
  }
}

}  // namespace

void pressKeycode(GtkWidget* window, guint16 keycode, guint state, guint8 group, bool release) {
  typeKey(window, keyvalFor(keycode, state, group), keycode, state, group, release);
}

void pressKey(GtkWidget* window, guint keyval, guint state, bool release) {
  guint16 keycode;
  guint8 group;
  keyFor(keyval, keycode, group);
  typeKey(window, keyval, keycode, state, group, release);
}

guint16 keycodeOf(guint keyval) {
  for (const GdkKeymapKey& key : entriesFor(keyval))
    if (key.group == 0 && key.level == 0) return static_cast<guint16>(key.keycode);
  return 0;
}

void releaseKey(GtkWidget* window, guint keyval) {
  // The release carries no modifiers and group 0, whatever the press carried.
  putKey(window, GDK_KEY_RELEASE, keyval, keycodeOf(keyval), 0, 0);
  pump();
}

void queueKey(GtkWidget* window, guint keyval, guint state) {
  guint16 keycode;
  guint8 group;
  keyFor(keyval, keycode, group);
  // No pump here: both events wait on GDK's queue until some loop runs, for instance a dialog's
  // run loop started after this call.
  putKey(window, GDK_KEY_PRESS, keyval, keycode, state, group);
  putKey(window, GDK_KEY_RELEASE, keyval, keycode, state, group);
}

void queueDelete(GtkWidget* window) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  // `window` must be realized, since g_object_ref on a null GdkWindow is a critical, which the
  // test main makes fatal.
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  event->any.send_event = TRUE;
  gdk_event_put(event);
  gdk_event_free(event);
}

void sendDelete(GtkWidget* window) {
  queueDelete(window);
  pump();
}

std::vector<GtkMessageDialog*> openMessageDialogs() {
  std::vector<GtkMessageDialog*> result;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it; it = it->next) {
    // Only mapped dialogs count, so a dialog that is built but not yet shown, or already hidden,
    // is left out.
    if (GTK_IS_MESSAGE_DIALOG(it->data) && gtk_widget_get_mapped(GTK_WIDGET(it->data)))
      result.push_back(GTK_MESSAGE_DIALOG(it->data));
  }
  g_list_free(toplevels);
  // gtk_window_list_toplevels already gives the oldest first: GTK keeps its
  // toplevels newest first and builds the list by prepending.
  return result;
}

std::string stringProperty(gpointer object, const char* name) {
  gchar* text = nullptr;
  // g_object_get hands back a copy of a string property, freed below; an unset property yields
  // nullptr and so an empty string.
  g_object_get(object, name, &text, nullptr);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

std::string dialogText(GtkMessageDialog* dialog) { return stringProperty(dialog, "text"); }

std::string dialogTitle(GtkMessageDialog* dialog) {
  const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
  return title ? title : "";
}

GtkMessageType dialogType(GtkMessageDialog* dialog) {
  GtkMessageType type = GTK_MESSAGE_OTHER;
  g_object_get(dialog, "message-type", &type, nullptr);
  return type;
}

void clickButton(GtkMessageDialog* dialog, gint response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  // Where no button has this response, this logs a critical, which the test main makes fatal.
  g_return_if_fail(button != nullptr);
  gtk_button_clicked(GTK_BUTTON(button));
}

PangoRectangle labelInk(GtkLabel* label, GtkWidget* area, GdkPoint* origin) {
  gint x = 0, y = 0;
  gtk_label_get_layout_offsets(label, &x, &y);
  GtkAllocation place;
  gtk_widget_get_allocation(area, &place);
  // Layout offsets and the allocation are taken in the same window's coordinates, so subtracting
  // the allocation's origin moves them into `area`'s. For example, offsets (30, 12) with `area` at
  // (10, 4) give an origin of (20, 8), and ink at (1, 3) in the layout lands at (21, 11).
  x -= place.x;
  y -= place.y;
  if (origin) *origin = GdkPoint{x, y};
  PangoRectangle ink;
  pango_layout_get_pixel_extents(gtk_label_get_layout(label), &ink, nullptr);
  ink.x += x;
  ink.y += y;
  return ink;
}

PangoRectangle labelInkAt(GtkLabel* label, GtkWidget* area, int size) {
  GdkPoint origin{0, 0};
  // Only the position is kept from labelInk; the text is then laid out again in a fresh layout
  // whose font is the drawn font with its size replaced, so the label itself is not changed.
  labelInk(label, area, &origin);
  GtkWidget* widget = GTK_WIDGET(label);
  PangoFontDescription* font = forms::styleFontOf(widget);
  pango_font_description_set_size(font, size);
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, gtk_label_get_text(label));
  pango_layout_set_font_description(layout, font);
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  g_object_unref(layout);
  pango_font_description_free(font);
  ink.x += origin.x;
  ink.y += origin.y;
  return ink;
}

GtkRequisition contentRequest(GtkWidget* widget) {
  // The signal's handlers measure the content; the fixed size is applied
  // after them, by gtk_widget_size_request.
  GtkRequisition request{0, 0};
#if GTK_MAJOR_VERSION == 2
  // Emitting the signal runs the class handler and the connected handlers into `request` directly,
  // skipping gtk_widget_size_request and so the fixed size.
  g_signal_emit_by_name(widget, "size-request", &request);
#else
  // GTK 3 asks the class; the fixed size is applied by gtk_widget_get_preferred_size.
  gint natural = 0;
  // The class methods are called directly, skipping gtk_widget_get_preferred_size; the natural
  // sizes are read but thrown away.
  GTK_WIDGET_GET_CLASS(widget)->get_preferred_width(widget, &request.width, &natural);
  GTK_WIDGET_GET_CLASS(widget)->get_preferred_height(widget, &request.height, &natural);
#endif
  return request;
}

int fixedHeight(GtkWidget* widget) {
  gint width = -1, height = -1;
  gtk_widget_get_size_request(widget, &width, &height);
  return height;
}

GtkWindow* findWindow(const std::string& title) {
  GtkWindow* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it && !found; it = it->next) {
    const char* t = gtk_window_get_title(GTK_WINDOW(it->data));
    // The first toplevel with exactly this title wins; untitled windows are skipped because their
    // title is nullptr.
    if (t && title == t) found = GTK_WINDOW(it->data);
  }
  g_list_free(toplevels);
  return found;
}

// The caller owns the returned pixbuf and must unref it.
GdkPixbuf* windowShot(GdkWindow* window, int x, int y, int width, int height) {
#if GTK_MAJOR_VERSION == 2
  return gdk_pixbuf_get_from_drawable(nullptr, window, gdk_drawable_get_colormap(window), x, y, 0, 0, width, height);
#else
  return gdk_pixbuf_get_from_window(window, x, y, width, height);
#endif
}

void drawPending() {
#if GTK_MAJOR_VERSION == 2
  gdk_window_process_all_updates();
#else
  // GTK 3 draws on its frame clock's cycle, which the main loop runs.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_process_all_updates();
  G_GNUC_END_IGNORE_DEPRECATIONS
  pump();
#endif
}

PangoFontDescription* drawnFont(GtkWidget* widget) { return forms::styleFontOf(widget); }

int drawnFontSize(GtkWidget* widget) {
  PangoFontDescription* font = drawnFont(widget);
  // The size is in Pango units, so a 14 pt font gives 14 * PANGO_SCALE = 14336; the copy that
  // drawnFont returns is freed at once.
  const int size = pango_font_description_get_size(font);
  pango_font_description_free(font);
  return size;
}

bool pendingRedraw(GdkWindow* window, GdkRectangle& box) {
#if GTK_MAJOR_VERSION == 2
  // Getting the update area hands the region to the caller and clears it from the window, so a
  // second call returns false until something is invalidated again.
  GdkRegion* update = gdk_window_get_update_area(window);
  if (!update) return false;
  gdk_region_get_clipbox(update, &box);
  gdk_region_destroy(update);
#else
  cairo_region_t* update = gdk_window_get_update_area(window);
  if (!update) return false;
  cairo_region_get_extents(update, &box);
  cairo_region_destroy(update);
#endif
  return true;
}

void themeFontForName(const char* name, const char* font) {
#if GTK_MAJOR_VERSION == 2
  // This binds an rc style to every widget whose path ends in `.name`.
  const std::string rc = std::string("style \"testing-") + name + "\" { font_name = \"" + font + "\" }\nwidget \"*." +
                         name + "\" style \"testing-" + name + "\"\n";
  gtk_rc_parse_string(rc.c_str());
#else
  GtkCssProvider* provider = gtk_css_provider_new();
  PangoFontDescription* desc = pango_font_description_from_string(font);
  // Points are whole numbers because the division truncates: "Sans 14" gives 14pt, and "Sans 10.5"
  // gives 10pt.
  const std::string css = std::string("#") + name + " { font-family: \"" + pango_font_description_get_family(desc) +
                          "\"; font-size: " + std::to_string(pango_font_description_get_size(desc) / PANGO_SCALE) +
                          "pt; }";
  pango_font_description_free(desc);
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_THEME);
  // The screen keeps its own reference to the provider at theme priority, so the local one is
  // dropped.
  g_object_unref(provider);
#endif
}

void windowBackground(GtkWidget* window, int rgb[3]) {
#if GTK_MAJOR_VERSION == 2
  const GdkColor bg = gtk_widget_get_style(window)->bg[GTK_STATE_NORMAL];
  // The 16-bit channels lose their low byte, so 0xFFFF becomes 255 and 0x8080 becomes 128.
  rgb[0] = bg.red >> 8;
  rgb[1] = bg.green >> 8;
  rgb[2] = bg.blue >> 8;
#else
  GdkRGBA* bg = nullptr;
  GtkStyleContext* context = gtk_widget_get_style_context(window);
  gtk_style_context_get(context, gtk_style_context_get_state(context), "background-color", &bg, nullptr);
  // The 0 to 1 doubles are rounded to the nearest step, so 0.5 becomes 128 (0.5 * 255 + 0.5 =
  // 128.0).
  rgb[0] = static_cast<int>(bg->red * 255 + 0.5);
  rgb[1] = static_cast<int>(bg->green * 255 + 0.5);
  rgb[2] = static_cast<int>(bg->blue * 255 + 0.5);
  gdk_rgba_free(bg);
#endif
}

GtkRequisition askedSize(GtkWidget* widget) { return forms::requestedSize(widget); }

}  // namespace testing_support
