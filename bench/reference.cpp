// The bare GTK window the bench measures Brondavi against, built on the GTK
// the game is built on: the game window's size and place, a menu bar with two
// items and four labels in a fixed layout, and nothing else: no board, no
// clock, no keys, no resources.
//
//   bench-reference          the window, until it is closed
//   bench-reference phases   its start-up in steps (bench/phases.h), ending at the first frame
#include <gtk/gtk.h>

#include <cstring>
#include <optional>

#include "phases.h"

namespace {

GtkWidget* label(GtkWidget* fixed, const char* text, int x, int y) {
  GtkWidget* widget = gtk_label_new(text);
  gtk_fixed_put(GTK_FIXED(fixed), widget, x, y);
  return widget;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<bench::Phases> phases;
  if (argc > 1 && std::strcmp(argv[1], "phases") == 0) phases.emplace();
  gtk_init(&argc, &argv);
  if (phases) phases->mark("gtk_init");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Riferimento");
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_move(GTK_WINDOW(window), 292, 171);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

#if GTK_CHECK_VERSION(3, 0, 0)
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
#else
  GtkWidget* box = gtk_vbox_new(FALSE, 0);
#endif
  gtk_container_add(GTK_CONTAINER(window), box);

  GtkWidget* bar = gtk_menu_bar_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), gtk_menu_item_new_with_label("File"));
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), gtk_menu_item_new_with_label("?"));
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, TRUE, 0);

  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, 557, 399);
  gtk_box_pack_start(GTK_BOX(box), fixed, FALSE, FALSE, 0);
  GtkWidget* hint = label(fixed, "F1 = PAUSA     F2 = FINE PAUSA", 8, 0);
  PangoAttrList* red = pango_attr_list_new();
  pango_attr_list_insert(red, pango_attr_foreground_new(0xFFFF, 0, 0));
  gtk_label_set_attributes(GTK_LABEL(hint), red);
  pango_attr_list_unref(red);
  label(fixed, "Punteggio:", 8, 361);
  label(fixed, "0", 100, 361);
  label(fixed, "Difficoltà:", 328, 361);

  if (phases) phases->mark("build");

  if (phases) bench::watchFirstFrame(window, *phases, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  if (phases) phases->print();
  return 0;
}
