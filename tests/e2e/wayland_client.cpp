// A small GTK 3 client for the Wayland harness's own test: a fixed-size window
// with a label that shows what is typed and a button. It tells on its
// standard output, a line each, what it meets:
//   backend NAME          the GDK display's type, once at start
//   key NAME latin NAME   a key press: its keyval, and what the same key types in the first group
//   label TEXT            the label's text after each key
//   button X Y W H        the button's place in the window, once mapped
//   scale N               the window's scale factor, whenever it is configured
//   clicked               a click on the button
#include <gtk/gtk.h>

#include <cstdio>

namespace {

GtkWidget* label;
GtkWidget* button;
GString* typed;

void say(const char* format, ...) G_GNUC_PRINTF(1, 2);
void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::putchar('\n');
  std::fflush(stdout);
}

gboolean keyPressed(GtkWidget*, GdkEventKey* event, gpointer) {
  guint latin = 0;
  gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_display_get_default()), event->hardware_keycode,
                                      GdkModifierType(0), 0, &latin, nullptr, nullptr, nullptr);
  say("key %s latin %s", gdk_keyval_name(event->keyval), latin ? gdk_keyval_name(latin) : "-");
  if (const gunichar c = gdk_keyval_to_unicode(event->keyval)) g_string_append_unichar(typed, c);
  gtk_label_set_text(GTK_LABEL(label), typed->str);
  say("label %s", typed->str);
  return TRUE;
}

gboolean configured(GtkWidget* window, GdkEvent*, gpointer) {
  say("scale %d", gtk_widget_get_scale_factor(window));
  return FALSE;
}

void mapped(GtkWidget*, gpointer) {
  GtkAllocation place;
  gtk_widget_get_allocation(button, &place);
  say("button %d %d %d %d", place.x, place.y, place.width, place.height);
}

void clicked(GtkButton*, gpointer) { say("clicked"); }

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  say("backend %s", G_OBJECT_TYPE_NAME(gdk_display_get_default()));
  typed = g_string_new("");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "wayland-client");
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  label = gtk_label_new("");
  gtk_widget_set_size_request(label, 240, 160);
  button = gtk_button_new_with_label("Premi");
  gtk_widget_set_size_request(button, 120, 40);
  gtk_widget_set_halign(button, GTK_ALIGN_END);
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  g_signal_connect(window, "key-press-event", G_CALLBACK(keyPressed), nullptr);
  g_signal_connect(window, "configure-event", G_CALLBACK(configured), nullptr);
  g_signal_connect_after(window, "map", G_CALLBACK(mapped), nullptr);
  g_signal_connect(button, "clicked", G_CALLBACK(clicked), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
