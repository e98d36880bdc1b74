// GTK 3: GTK makes the old-style icon itself from the window's icon list
// (see forms/icon.h), so nothing is made here.
#include "forms/icon.h"

namespace forms {

struct OldStyleIcon::Pixmap {};

OldStyleIcon::OldStyleIcon() = default;
OldStyleIcon::~OldStyleIcon() = default;

void OldStyleIcon::make(GList*) {}

void OldStyleIcon::give(GtkWindow*) const {}

}  // namespace forms
