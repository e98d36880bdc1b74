// GTK 2: a widget's size request, and the menu shell's field (see forms/widgets.h).
#include "forms/widgets.h"

namespace forms {

GtkRequisition requestedSize(GtkWidget* widget) {
  GtkRequisition size{0, 0};
  gtk_widget_size_request(widget, &size);
  return size;
}

GtkWidget* selectedItem(GtkMenuShell* shell) { return shell->active_menu_item; }

}  // namespace forms
