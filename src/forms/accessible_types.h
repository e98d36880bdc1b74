#pragma once
// Where the accessible objects come from, on either toolkit. GTK 2 has none of
// its own: a module (gail) gives them, through ATK's registry of factories,
// only where accessibility is turned on. GTK 3 has them built in, each widget
// class naming its accessible type. Implemented in gtk2/accessible_types.cpp
// and gtk3/accessible_types.cpp.
#include <gtk/gtk.h>

namespace forms {

// Whether the widgets have accessible objects that someone may read: GTK 2
// with an accessibility module loaded, GTK 3 always. Without, asking a widget for its object only makes a
// stand-in that nobody reads; what needs an accessible object asks this first.
bool accessibilityOn();

// The accessible type that a widget of our own derives its accessible type
// from, or G_TYPE_INVALID while there is none (GTK 2 without a module).
GType widgetAccessibleType();

// Makes `accessibleType` the accessible objects' type of widgets of
// `widgetType`.
void useAccessibleType(GType widgetType, GType accessibleType);

}  // namespace forms
