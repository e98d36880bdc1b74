#pragma once
// A text label.
#include <gtk/gtk.h>

#include "forms/component.h"

namespace forms {

class Form;

class Label final : public Component {
 public:
  Label(Form& owner, const char* id);

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  GtkLabel* widget() const { return label_; }

 private:
  GtkLabel* label_;
};

}  // namespace forms
