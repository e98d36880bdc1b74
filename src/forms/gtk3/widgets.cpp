// GTK 3: a widget's preferred size, and the menu shell's call (see forms/widgets.h).
#include "forms/widgets.h"

namespace forms {

GtkRequisition requestedSize(GtkWidget* widget) {
  GtkRequisition size{0, 0};
  gtk_widget_get_preferred_size(widget, nullptr, &size);
  return size;
}

GtkWidget* selectedItem(GtkMenuShell* shell) { return gtk_menu_shell_get_selected_item(shell); }

}  // namespace forms
