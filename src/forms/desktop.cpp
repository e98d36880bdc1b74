#include "forms/desktop.h"

#include <gdk/gdkx.h>

#include <string>

namespace forms {

bool minimisesWhateverTheHintSays(GdkScreen* screen) {
  // Openbox and KWin do; both honour the window's type instead. GDK reads the
  // name from the window the manager names itself on (_NET_SUPPORTING_WM_CHECK).
  const std::string name = gdk_x11_screen_get_window_manager_name(screen);
  return name == "Openbox" || name == "KWin";
}

}  // namespace forms
