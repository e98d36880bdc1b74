#pragma once
// A multi-line text box.
#include <gtk/gtk.h>

#include "forms/component.h"

namespace forms {

class Form;

class Memo final : public Component {
 public:
  // Wraps the description's text view `id`; its stored text and whether it
  // can be edited come from the description.
  Memo(Form& owner, const char* id);

  std::string Text() const;
  void SetText(const std::string& text);
  bool ReadOnly() const;
  void SetReadOnly(bool readOnly);
  GtkTextView* widget() const { return view_; }

 private:
  GtkTextView* view_;
};

}  // namespace forms
