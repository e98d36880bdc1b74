// GTK 3: accessible objects are built in, each widget class naming its type
// (see forms/accessible_types.h).
#include "forms/accessible_types.h"

#include <gtk/gtk-a11y.h>

namespace forms {

bool accessibilityOn() {
  // GTK 3 gives every widget its accessible object, which anything in the
  // process may read through ATK, whether or not its bridge has joined an
  // accessibility bus.
  return true;
}

GType widgetAccessibleType() { return GTK_TYPE_WIDGET_ACCESSIBLE; }

void useAccessibleType(GType widgetType, GType accessibleType) {
  auto* klass = static_cast<GtkWidgetClass*>(g_type_class_ref(widgetType));
  gtk_widget_class_set_accessible_type(klass, accessibleType);
  g_type_class_unref(klass);
}

}  // namespace forms
