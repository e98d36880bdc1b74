#include "forms/memo.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "forms/announcer.h"
#include "forms/fontfit.h"
#include "forms/form.h"

namespace forms {

Memo::Memo(Form& owner, const char* id)
    : Component(id),
      view_(GTK_TEXT_VIEW(owner.object(id, GTK_TYPE_TEXT_VIEW))),
      look_(GTK_WIDGET(view_), [this] { onNewLook(); }) {
  owner.registerComponent(*this, G_OBJECT(view_));
  PangoFontDescription* font = styleFontOf(GTK_WIDGET(view_));
  size_ = pango_font_description_get_size(font);
  pango_font_description_free(font);
  focusIn_.connect(view_, "focus-in-event", G_CALLBACK(onFocusIn), this);
}

gboolean Memo::onFocusIn(GtkWidget*, GdkEventFocus*, gpointer self) {
  // A screen reader reads the line at a text box's cursor, and a box that
  // nobody types in has its cursor wherever the text ended: on an empty
  // line, after a text that ends with a line break. Read out, it is one
  // text, its lines run on.
  auto* memo = static_cast<Memo*>(self);
  if (!memo->ReadOnly()) return FALSE;
  std::string text;
  for (const char c : memo->Text()) {
    const bool space = c == '\r' || c == '\n' || c == ' ' || c == '\t';
    if (!space) text += c;
    else if (!text.empty() && text.back() != ' ') text += ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  announce(GTK_WIDGET(memo->view_), text);
  return FALSE;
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

namespace {

// The text view's text area inside a box of `width` x `height`: the box less
// its border, the focus line drawn outside the text, and the margins.
void textArea(GtkTextView* view, int& width, int& height) {
  GtkWidget* widget = GTK_WIDGET(view);
  gtk_widget_get_size_request(widget, &width, &height);
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  if (width <= 0) width = allocation.width;
  if (height <= 0) height = allocation.height;
  gboolean interiorFocus = TRUE;
  gint focusWidth = 0;
  gtk_widget_style_get(widget, "interior-focus", &interiorFocus, "focus-line-width", &focusWidth, nullptr);
  const int edge = (interiorFocus ? 0 : focusWidth) + static_cast<int>(gtk_container_get_border_width(GTK_CONTAINER(view)));
  width -= 2 * edge + gtk_text_view_get_left_margin(view) + gtk_text_view_get_right_margin(view);
  height -= 2 * edge;
}

PangoWrapMode pangoWrap(GtkWrapMode mode) {
  switch (mode) {
    case GTK_WRAP_CHAR: return PANGO_WRAP_CHAR;
    case GTK_WRAP_WORD_CHAR: return PANGO_WRAP_WORD_CHAR;
    default: return PANGO_WRAP_WORD;
  }
}

}  // namespace

bool Memo::textFits(int size, const std::string& text) const {
  int width = 0, height = 0;
  textArea(view_, width, height);
  PangoLayout* layout = gtk_widget_create_pango_layout(GTK_WIDGET(view_), nullptr);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  PangoFontDescription* desktop = styleFontOf(GTK_WIDGET(view_));
  PangoFontDescription* font = fontAtSize(desktop, size);
  pango_font_description_free(desktop);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  const GtkWrapMode wrap = gtk_text_view_get_wrap_mode(view_);
  if (wrap != GTK_WRAP_NONE) {
    pango_layout_set_width(layout, std::max(width, 1) * PANGO_SCALE);
    pango_layout_set_wrap(layout, pangoWrap(wrap));
  }
  int shownWidth = 0, shownHeight = 0;
  pango_layout_get_pixel_size(layout, &shownWidth, &shownHeight);
  g_object_unref(layout);
  return shownHeight <= height;
}

void Memo::beforeShow() { look_.own([this] { fit(); }); }

void Memo::onNewLook() {
  fitted_ = false;
  // A box on the screen fits its text at once; a hidden one when it is next shown.
  if (gtk_widget_get_visible(gtk_widget_get_toplevel(GTK_WIDGET(view_)))) fit();
}

void Memo::fit() {
  GtkWidget* widget = GTK_WIDGET(view_);
  // The desktop's font is the style's, under any font of ours.
  setWidgetFont(widget, nullptr);
  const std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription*)> desktopFont(
      styleFontOf(widget), pango_font_description_free);
  const int desktopSize = pango_font_description_get_size(desktopFont.get());
  const std::string text = Text();
  if (fitted_ && text == fittedText_) {
    if (size_ != desktopSize) setWidgetFont(widget, desktopFont.get(), size_);
    return;
  }
  fittedText_ = text;
  fitted_ = true;
  // The whole text as the box lays it out, the empty line after a closing
  // line break included: the box has nothing past it to scroll to, so no key
  // (a letter that would go in at the cursor on that line, an arrow, Page
  // Down) can move the first lines out of view.
  const auto fits = [&](int size) { return textFits(size, text); };
  // Text fills an area that grows with the square of its size, so the share
  // of the box that the unwrapped text at the desktop's size would fill gives
  // the first guess.
  const auto guess = [&] {
    int width = 0, height = 0;
    textArea(view_, width, height);
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, text.c_str());
    int textWidth = 0, textHeight = 0;
    pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
    g_object_unref(layout);
    const double share = double(width) * height / std::max(double(textWidth) * textHeight, 1.0);
    return static_cast<int>(desktopSize * std::sqrt(std::min(share, 1.0)));
  };
  size_ = fittedSize(desktopSize, fits, guess);
  if (size_ != desktopSize) setWidgetFont(widget, desktopFont.get(), size_);
}

}  // namespace forms
