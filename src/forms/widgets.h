#pragma once
// What a widget tells of itself, on either toolkit: the size it asks for (GTK
// 2's size request, GTK 3's preferred size) and a menu shell's selected item
// (a field in GTK 2, a call in GTK 3). Implemented in gtk2/widgets.cpp and
// gtk3/widgets.cpp.
#include <gtk/gtk.h>

namespace forms {

// The size `widget` asks for, as its container would lay it out.
GtkRequisition requestedSize(GtkWidget* widget);
// The item of `shell` that is selected, or null.
GtkWidget* selectedItem(GtkMenuShell* shell);

}  // namespace forms
