#include "forms/menu.h"

#include "forms/application.h"
#include "forms/form.h"

namespace forms {

MainMenu::MainMenu(Form& owner, const char* id)
    : Component(id), bar_(GTK_MENU_BAR(owner.object(id, GTK_TYPE_MENU_BAR))) {
  owner.registerComponent(*this, G_OBJECT(bar_));
}

MenuItem::MenuItem(Form& owner, const char* id)
    : Component(id), owner_(owner), item_(GTK_MENU_ITEM(owner.object(id, GTK_TYPE_MENU_ITEM))) {
  owner.registerComponent(*this, G_OBJECT(item_));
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

}  // namespace forms
