#include "support/gtk_helpers.h"


namespace testing_support {

void pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (gtk_events_pending())
      gtk_main_iteration_do(FALSE);
    else
      g_usleep(1000);
  }
  return true;
}

namespace {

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
  event->key.string = g_strdup("");
  event->key.length = 0;
  gdk_event_put(event);
  gdk_event_free(event);
}

// The hardware keycode and group of the key that types `keyval`.
void keyFor(guint keyval, guint16& keycode, guint8& group) {
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  keycode = 0;
  group = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_default(), keyval, &keys, &count) && count > 0) {
    keycode = static_cast<guint16>(keys[0].keycode);
    group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
}

guint keyvalFor(guint16 keycode, guint state, guint8 group) {
  guint keyval = 0;
  gdk_keymap_translate_keyboard_state(gdk_keymap_get_default(), keycode, static_cast<GdkModifierType>(state),
                                      group, &keyval, nullptr, nullptr, nullptr);
  return keyval;
}

// A press, then its release if asked, each handled before the next.
void typeKey(GtkWidget* window, guint keyval, guint16 keycode, guint state, guint8 group, bool release) {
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

void queueKey(GtkWidget* window, guint keyval, guint state) {
  guint16 keycode;
  guint8 group;
  keyFor(keyval, keycode, group);
  putKey(window, GDK_KEY_PRESS, keyval, keycode, state, group);
  putKey(window, GDK_KEY_RELEASE, keyval, keycode, state, group);
}

void queueDelete(GtkWidget* window) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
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
    if (GTK_IS_MESSAGE_DIALOG(it->data) && gtk_widget_get_mapped(GTK_WIDGET(it->data)))
      result.push_back(GTK_MESSAGE_DIALOG(it->data));
  }
  g_list_free(toplevels);
  // gtk_window_list_toplevels already gives the oldest first: GTK keeps its
  // toplevels newest first and builds the list by prepending.
  return result;
}

std::string dialogText(GtkMessageDialog* dialog) {
  gchar* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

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
  g_return_if_fail(button != nullptr);
  gtk_button_clicked(GTK_BUTTON(button));
}

DialogAnswerer::DialogAnswerer() { source_ = g_timeout_add(5, poll, this); }

DialogAnswerer::~DialogAnswerer() {
  if (source_) g_source_remove(source_);
}

void DialogAnswerer::then(Action action) { actions_.push_back(std::move(action)); }

gboolean DialogAnswerer::poll(gpointer data) {
  auto* self = static_cast<DialogAnswerer*>(data);
  if (self->actions_.empty()) return G_SOURCE_CONTINUE;
  for (GtkMessageDialog* dialog : openMessageDialogs()) {
    // Marked on the dialog itself: a later dialog may reuse a freed one's address.
    if (g_object_get_data(G_OBJECT(dialog), "testing-answered")) continue;
    g_object_set_data(G_OBJECT(dialog), "testing-answered", GINT_TO_POINTER(1));
    auto action = std::move(self->actions_.front());
    self->actions_.erase(self->actions_.begin());
    self->texts_.push_back(dialogText(dialog));
    ++self->answered_;
    action(dialog);
    break;
  }
  return G_SOURCE_CONTINUE;
}

GtkWindow* findWindow(const std::string& title) {
  GtkWindow* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it && !found; it = it->next) {
    const char* t = gtk_window_get_title(GTK_WINDOW(it->data));
    if (t && title == t) found = GTK_WINDOW(it->data);
  }
  g_list_free(toplevels);
  return found;
}

}  // namespace testing_support
