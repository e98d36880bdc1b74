#pragma once
// The program's embedded resources: window descriptions and icons.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

namespace forms {

// The text of the embedded resource `path`; a missing one is a start-up error.
std::string resourceText(const char* path);
// A new reference to the image in the embedded resource `path`; a missing or
// broken one is a start-up error.
GdkPixbuf* resourcePixbuf(const char* path);

}  // namespace forms
