#include "forms/resources.h"

#include <gio/gio.h>

#include <cstring>

#include "forms/component.h"

namespace forms {

std::string resourceText(const char* path) {
  GError* error = nullptr;
  GBytes* bytes = g_resources_lookup_data(path, G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  if (!bytes) {
    const std::string message = std::string("missing resource ") + path + ": " + error->message;
    g_error_free(error);
    startupError(message);
  }
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data, size);
  g_bytes_unref(bytes);
  return text;
}

GdkPixbuf* pixelsPixbuf(GBytes* bytes) {
  gsize size = 0;
  const auto* data = static_cast<const guint8*>(g_bytes_get_data(bytes, &size));
  if (size < kPixelsHeader || std::memcmp(data, "RGBA", 4) != 0) return nullptr;
  const auto number = [data](std::size_t at) {
    return guint32(data[at]) | guint32(data[at + 1]) << 8 | guint32(data[at + 2]) << 16 |
           guint32(data[at + 3]) << 24;
  };
  const guint32 width = number(4), height = number(8);
  // Bounded so that a row's length in bytes fits the int that GdkPixbuf takes.
  constexpr guint32 kLargest = 1u << 16;
  if (width == 0 || height == 0 || width > kLargest || height > kLargest) return nullptr;
  const guint64 length = guint64(width) * height * 4;
  if (size - kPixelsHeader != length) return nullptr;
  // GDK reads an icon's pixels through gdk_pixbuf_get_pixels, which copies
  // pixels held as GBytes into writable memory of their own, a second copy of
  // the icon; pixels given as data are read where they lie. Nothing writes to
  // an icon. The pixbuf keeps the bytes for as long as it lives.
  return gdk_pixbuf_new_from_data(
      data + kPixelsHeader, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width), static_cast<int>(height),
      static_cast<int>(width * 4), [](guchar*, gpointer held) { g_bytes_unref(static_cast<GBytes*>(held)); },
      g_bytes_ref(bytes));
}

GdkPixbuf* resourceIcon(const char* path) {
  GError* error = nullptr;
  GBytes* bytes = g_resources_lookup_data(path, G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  if (!bytes) {
    const std::string message = std::string("missing icon ") + path + ": " + error->message;
    g_error_free(error);
    startupError(message);
  }
  GdkPixbuf* pixbuf = pixelsPixbuf(bytes);
  g_bytes_unref(bytes);
  if (!pixbuf) g_warning("icon %s cannot be decoded: it does not hold raw RGBA pixels", path);
  return pixbuf;
}

}  // namespace forms
