#include "forms/menu.h"

#include "forms/application.h"
#include "forms/form.h"
#include "forms/widgets.h"

namespace forms {

MainMenu::MainMenu(Form& owner, const char* id)
    : Component(id), bar_(GTK_MENU_BAR(owner.object(id, GTK_TYPE_MENU_BAR))) {
  owner.registerComponent(*this, G_OBJECT(bar_));
  PangoFontDescription* font = styleFontOf(GTK_WIDGET(bar_));
  size_ = pango_font_description_get_size(font);
  pango_font_description_free(font);
}

void MainMenu::setItemFont(const PangoFontDescription* font, int size) {
  GList* items = gtk_container_get_children(GTK_CONTAINER(bar_));
  for (GList* it = items; it; it = it->next) {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(it->data));
    if (label) setWidgetFont(label, font, size);
  }
  g_list_free(items);
}

void MainMenu::keepWithin(GtkWidget* area) {
  gint width = 0;
  gtk_widget_get_size_request(area, &width, nullptr);
  width_ = width;
  // The items' labels take the fonts; the bar's new look comes with theirs.
  if (!look_) look_ = std::make_unique<LookWatch>(GTK_WIDGET(bar_), [this] { fit(); });
  fit();
}

void MainMenu::fit() {
  const int width = width_;
  GtkWidget* bar = GTK_WIDGET(bar_);
  const std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription*)> desktopFont(
      styleFontOf(bar), pango_font_description_free);
  const PangoFontDescription* desktop = desktopFont.get();
  const int desktopSize = pango_font_description_get_size(desktop);
  // The bar's width with its items at `size`; at the desktop's own, they take
  // no font of their own.
  int desktopWidth = 0;
  const auto fits = [&](int size) {
    setItemFont(size == desktopSize ? nullptr : desktop, size);
    const GtkRequisition request = requestedSize(bar);
    if (size == desktopSize) desktopWidth = request.width;
    return request.width <= width;
  };
  // The bar's width grows about in proportion to the size.
  const auto guess = [&] { return static_cast<int>(static_cast<long long>(desktopSize) * width / desktopWidth); };
  size_ = fittedSize(desktopSize, fits, guess);
  // The search may have tried a size after the answer.
  if (size_ != desktopSize) fits(size_);
}

MenuItem::MenuItem(Form& owner, const char* id)
    : Component(id), owner_(owner), item_(GTK_MENU_ITEM(owner.object(id, GTK_TYPE_MENU_ITEM))) {
  owner.registerComponent(*this, G_OBJECT(item_));
  release_.connect(item_, "button-release-event", G_CALLBACK(onButtonRelease), this);
}

std::string MenuItem::Caption() const {
  const char* label = gtk_menu_item_get_label(item_);
  return label ? label : "";
}

void MenuItem::Click() {
  // A window under a modal window or box takes no commands, however the
  // activation comes (a click, the keyboard, an accessibility action).
  if (application().blocked(owner_.window())) return;
  if (OnClick) OnClick(this);
}

bool MenuItem::bindEvent(const std::string& signal, const Handler& handler) {
  if (signal != "activate" || !std::holds_alternative<NotifyEvent>(handler)) return false;
  OnClick = std::get<NotifyEvent>(handler);
  activate_.connect(item_, "activate", G_CALLBACK(onActivate), this);
  return true;
}

void MenuItem::onActivate(GtkMenuItem*, gpointer self) { static_cast<MenuItem*>(self)->Click(); }

gboolean MenuItem::onButtonRelease(GtkWidget* widget, GdkEventButton* event, gpointer) {
  // GTK's menu bar takes a release that comes within half a second of the press
  // that selected an item for the end of a press that opens a submenu, and keeps
  // the item selected. An item of the bar with no submenu has nothing to open,
  // so a click on it, press and release on the item, is its command at once.
  // A release elsewhere (the pointer dragged off) is the bar's own affair.
  GtkWidget* shell = gtk_widget_get_parent(widget);
  if (!GTK_IS_MENU_BAR(shell) || gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) return FALSE;
  if (selectedItem(GTK_MENU_SHELL(shell)) != widget) return FALSE;
  GtkAllocation area;
  gtk_widget_get_allocation(widget, &area);
  gint left = 0, top = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &left, &top);
  left += area.x;
  top += area.y;
  const bool inside = event->x_root >= left && event->x_root < left + area.width && event->y_root >= top &&
                      event->y_root < top + area.height;
  if (!inside) return FALSE;
  // As the bar does for a slower click: close the bar, then run the item.
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(shell), widget, TRUE);
  return TRUE;
}

}  // namespace forms
