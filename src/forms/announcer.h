#pragma once
// Short spoken messages for a screen reader: what a window says about a change
// that happens away from the keyboard focus (a new score, a bar that moves). A
// screen reader says a window's announcement, or a notification of its status
// bar when it appears, wherever its focus is; both exist only in the
// accessibility tree, so nothing on the screen changes. With no accessibility
// module loaded nothing here does anything.
#include <gtk/gtk.h>

#include <string>

#include "forms/accessible_types.h"

namespace forms {

// How an announcement ranks among the other events a screen reader is told
// of. One that sorts what it has to say (Orca 49 and later) says a `polite`
// announcement before a cell's or a label's new name that came before it, and
// an `inTurn` one in the order it came, after the events before it.
enum class Politeness { polite, inTurn };

// Has `widget`'s window announce `text`: as ATK's announcement while a screen
// reader listens to those, else as the notification of the window's status
// bar. Does nothing while `widget` is not on the screen, or for an empty text.
void announce(GtkWidget* widget, const std::string& text, Politeness politeness = Politeness::polite);

// Whether a client of the accessibility bus listens to ATK's announcements.
bool announcementsHeard();

// The text of what labels `widget` for assistive technologies (its accessible
// "labelled-by" relation), or "" when nothing does.
std::string accessibleLabelOf(GtkWidget* widget);

// `value` after the widget's accessible label and a space, or alone when it
// has no label: "Volume: 3".
std::string labelled(GtkWidget* widget, const std::string& value);

}  // namespace forms
