#pragma once
// The old-style icon: the pixmap in a window's WM hints, which window managers
// of the old kind show. GTK 2 makes it from the largest size it is given, so
// we give each window the 48-pixel one ourselves; GTK 3 makes it itself from
// the icon list, and has no call that gives a window another.
// Implemented in gtk2/icon.cpp and gtk3/icon.cpp.
#include <gtk/gtk.h>

#include <memory>

namespace forms {

class OldStyleIcon {
 public:
  OldStyleIcon();
  ~OldStyleIcon();
  OldStyleIcon(const OldStyleIcon&) = delete;
  OldStyleIcon& operator=(const OldStyleIcon&) = delete;

  // Takes the size closest to 48 pixels among `icons` (GdkPixbuf*), for the
  // windows from now on.
  void make(GList* icons);
  // Gives the realised `window` the icon, once one has been made.
  void give(GtkWindow* window) const;

 private:
  struct Pixmap;
  std::unique_ptr<Pixmap> pixmap_;
};

}  // namespace forms
