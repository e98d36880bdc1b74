#pragma once
// The game started as the program starts it, for the in-process figures, and
// the scripted player that keeps a game going for as long as the bench needs.
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <cstdint>

#include "bundle.h"
#include "forms/application.h"
#include "forms/timesource.h"
#include "unit1.h"
#include "unit2.h"
// Xlib's macros (None, True...) come after the component headers that use those words.
#include <gdk/gdkx.h>

namespace bench {

inline void pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// The program's own start-up, with `source` for the game clock; returns once
// the game window is on the screen and the board has drawn itself.
inline void startGame(int& argc, char**& argv, forms::TimeSource* source) {
  forms::Application& app = forms::application();
  app.Initialize(argc, argv, bundleIconFolder());
  forms::setTimeSource(source);
  app.CreateForm(Form1);
  app.CreateForm(Form2);
  Form1->Show();
  while (Form1->Griglia.paintCount() == 0) gtk_main_iteration_do(TRUE);
  pump();
}

inline GtkWidget* gameWindow() { return GTK_WIDGET(Form1->window()); }

// Draws every pending change now, as the event loop does once it is idle.
// GTK 3 paints on its frame clock, and calls this deprecated, but keeps it
// painting every pending change at once, which the bench times.
inline void repaint() {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_process_all_updates();
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// A key press event for the key that types `keyval`, as the X server sends it.
inline GdkEvent* keyEvent(guint keyval) {
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  guint16 keycode = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                        &count) && count > 0)
    keycode = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(gameWindow())));
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  event->key.hardware_keycode = keycode;
  event->key.string = g_strdup("");
#if GTK_CHECK_VERSION(3, 0, 0)
  // GTK 3 takes a key event for the keyboard that sent it.
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
#endif
  return event;
}

// Hands a key press to GTK's dispatch at once, as the event loop would.
inline void dispatchKey(guint keyval) {
  GdkEvent* event = keyEvent(keyval);
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// The letter lowest on the board at or below `fromRow`, or 0.
inline char lowLetter(int fromRow, int* col = nullptr, int* row = nullptr) {
  forms::StringGrid& grid = Form1->Griglia;
  for (int r = grid.RowCount() - 1; r >= fromRow; --r)
    for (int c = 0; c < grid.ColCount(); ++c) {
      const std::string& text = grid.Cells(c, r);
      if (!isEmptyCell(text)) {
        if (col) *col = c;
        if (row) *row = r;
        return text[0];
      }
    }
  return 0;
}

// The scripted player's rule for the game to go on forever: start a new game
// from the menu before the score comes near the win.
inline void newGameIfNearTheWin() {
  if (Form1->punteggio() >= 300) gtk_menu_item_activate(Form1->MenuItem2.widget());
}

}  // namespace bench
