#pragma once
// Reading the resources that the program has registered with GLib: window
// descriptions and icons.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <string>

namespace forms {

// The text of the registered resource `path`; a missing one is a start-up error.
std::string resourceText(const char* path);
// Icons are embedded as raw pixels, which need no image loader and so no
// guess of their type from the shared MIME database: the four bytes "RGBA",
// the width and the height as 32-bit little-endian numbers, then the rows from
// the top, each pixel as red, green, blue and alpha (not premultiplied).
constexpr std::size_t kPixelsHeader = 12;

// A new image of the raw pixels in `bytes`, sharing their memory; nullptr if
// `bytes` do not hold raw pixels in the form above.
GdkPixbuf* pixelsPixbuf(GBytes* bytes);
// A new reference to the icon in the registered resource `path`, or nullptr,
// with a warning on standard error, if it cannot be decoded; a missing one is
// a start-up error.
GdkPixbuf* resourceIcon(const char* path);

}  // namespace forms
