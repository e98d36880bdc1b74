#pragma once
// What the desktop around the program does with its windows: the window
// manager's ways, and the monitors that the screen is made of.
#include <gtk/gtk.h>

namespace forms {

// Whether the window manager on `screen` reads the Motif hint for the
// decorations alone and offers minimising whatever the hint says.
bool minimisesWhateverTheHintSays(GdkScreen* screen);

}  // namespace forms
