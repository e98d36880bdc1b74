#include "forms/memo.h"

#include "forms/form.h"

namespace forms {

Memo::Memo(Form& owner, const char* id)
    : Component(id), view_(GTK_TEXT_VIEW(owner.object(id, GTK_TYPE_TEXT_VIEW))) {
  owner.registerComponent(*this, G_OBJECT(view_));
}

std::string Memo::Text() const {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(view_);
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
  std::string result = text;
  g_free(text);
  return result;
}

void Memo::SetText(const std::string& text) {
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(view_), text.data(), static_cast<gint>(text.size()));
}

bool Memo::ReadOnly() const { return !gtk_text_view_get_editable(view_); }

void Memo::SetReadOnly(bool readOnly) {
  gtk_text_view_set_editable(view_, !readOnly);
  // A read-only box shows no cursor to type at.
  gtk_text_view_set_cursor_visible(view_, !readOnly);
}

}  // namespace forms
