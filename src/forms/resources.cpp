#include "forms/resources.h"

#include <gio/gio.h>

#include "forms/component.h"

extern "C" void brondavi_register_resource(void);

namespace forms {

namespace {
// Registering here, rather than from a constructor in the generated code, keeps
// the bundle in the program even though it comes from a static library.
void ensureRegistered() {
  static const bool registered = [] {
    brondavi_register_resource();
    return true;
  }();
  (void)registered;
}
}  // namespace

std::string resourceText(const char* path) {
  ensureRegistered();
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

GdkPixbuf* resourcePixbuf(const char* path) {
  ensureRegistered();
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_resource(path, &error);
  if (!pixbuf) {
    const std::string message = std::string("missing image ") + path + ": " + error->message;
    g_error_free(error);
    startupError(message);
  }
  return pixbuf;
}

}  // namespace forms
