// GTK 2: the old-style icon is ours to make (see forms/icon.h).
#include "forms/icon.h"

#include <cstdlib>

#include "forms/gobject_ptr.h"

namespace forms {

namespace {

// The icon's size that window managers of the old kind, which read only the
// WM hints' pixmap, expect: the one closest to 48 pixels.
GdkPixbuf* oldStyleImage(GList* icons) {
  GdkPixbuf* best = nullptr;
  for (GList* it = icons; it; it = it->next) {
    GdkPixbuf* icon = GDK_PIXBUF(it->data);
    if (!best || std::abs(gdk_pixbuf_get_width(icon) - 48) < std::abs(gdk_pixbuf_get_width(best) - 48)) best = icon;
  }
  return best;
}

}  // namespace

struct OldStyleIcon::Pixmap {
  GObjectPtr<GdkPixmap> pixmap;
  GObjectPtr<GdkBitmap> mask;
};

OldStyleIcon::OldStyleIcon() = default;
OldStyleIcon::~OldStyleIcon() = default;

void OldStyleIcon::make(GList* icons) {
  GdkPixbuf* image = oldStyleImage(icons);
  if (!image) return;
  // GTK 2 draws the WM hints' pixmap from the largest size, which window
  // managers of the old kind show as it is; they are given the 48-pixel one.
  GdkPixmap* pixmap = nullptr;
  GdkBitmap* mask = nullptr;
  gdk_pixbuf_render_pixmap_and_mask_for_colormap(image, gdk_colormap_get_system(), &pixmap, &mask, 128);
  pixmap_ = std::make_unique<Pixmap>();
  pixmap_->pixmap = GObjectPtr<GdkPixmap>(pixmap);
  pixmap_->mask = GObjectPtr<GdkBitmap>(mask);
}

void OldStyleIcon::give(GtkWindow* window) const {
  if (pixmap_ && gtk_widget_get_realized(GTK_WIDGET(window)))
    gdk_window_set_icon(gtk_widget_get_window(GTK_WIDGET(window)), nullptr, pixmap_->pixmap.get(),
                        pixmap_->mask.get());
}

}  // namespace forms
