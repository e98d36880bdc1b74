#include "forms/label.h"

#include "forms/form.h"

namespace forms {

Label::Label(Form& owner, const char* id)
    : Component(id), label_(GTK_LABEL(owner.object(id, GTK_TYPE_LABEL))) {
  owner.registerComponent(*this, G_OBJECT(label_));
}

std::string Label::Caption() const { return gtk_label_get_text(label_); }

void Label::SetCaption(const std::string& caption) {
  // Plain text: a caption is never read as markup.
  gtk_label_set_text(label_, caption.c_str());
}

}  // namespace forms
