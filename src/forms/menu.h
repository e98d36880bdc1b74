#pragma once
// The menu bar and its items.
#include <gtk/gtk.h>

#include <memory>

#include "forms/component.h"
#include "forms/fontfit.h"
#include "forms/gobject_ptr.h"

namespace forms {

class Form;

class MainMenu final : public Component {
 public:
  MainMenu(Form& owner, const char* id);
  GtkMenuBar* widget() const { return bar_; }

  // Keeps the bar no wider than `area` asks to be: its items take the largest
  // size of the desktop's font, no larger than the desktop's own, at which
  // they fit, and take it again whenever the desktop's font, resolution or
  // theme changes.
  void keepWithin(GtkWidget* area);
  // The size the bar's items are drawn at, in Pango units.
  int FontSize() const { return size_; }

 private:
  void setItemFont(const PangoFontDescription* font, int size);
  void fit();

  GtkMenuBar* bar_;
  int size_ = 0;
  int width_ = 0;
  std::unique_ptr<LookWatch> look_;
};

class MenuItem final : public Component {
 public:
  MenuItem(Form& owner, const char* id);

  std::string Caption() const;
  // Runs OnClick as a click on the item does.
  void Click();
  GtkMenuItem* widget() const { return item_; }

  NotifyEvent OnClick;

  bool bindEvent(const std::string& signal, const Handler& handler) override;

 private:
  static void onActivate(GtkMenuItem*, gpointer self);
  static gboolean onButtonRelease(GtkWidget* widget, GdkEventButton* event, gpointer self);

  Form& owner_;
  GtkMenuItem* item_;
  SignalConnection activate_;
  SignalConnection release_;
};

}  // namespace forms
