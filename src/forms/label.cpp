#include "forms/label.h"

#include <algorithm>
#include <utility>

#include "forms/announcer.h"
#include "forms/form.h"

namespace forms {

namespace {

// Where `widget` sits in the fixed layout that holds it. A label there is given
// the size it asks for, so its text starts at that corner.
GdkPoint cornerOf(GtkWidget* widget) {
  GdkPoint corner{0, 0};
  gtk_container_child_get(GTK_CONTAINER(gtk_widget_get_parent(widget)), widget, "x", &corner.x, "y", &corner.y,
                          nullptr);
  return corner;
}

}  // namespace

Label::Label(Form& owner, const char* id)
    : Component(id), label_(GTK_LABEL(owner.object(id, GTK_TYPE_LABEL))) {
  owner.registerComponent(*this, G_OBJECT(label_));
  gtk_widget_ensure_style(GTK_WIDGET(label_));
  size_ = pango_font_description_get_size(gtk_widget_get_style(GTK_WIDGET(label_))->font_desc);
}

Label::~Label() {
  if (desktopFont_) pango_font_description_free(desktopFont_);
}

std::string Label::Caption() const { return gtk_label_get_text(label_); }

void Label::SetCaption(const std::string& caption) {
  if (caption == Caption()) return;
  // Plain text: a caption is never read as markup.
  gtk_label_set_text(label_, caption.c_str());
  // A caption that changes on the screen is news to someone who cannot see
  // it; a screen reader says nothing of a label's change by itself.
  announce(GTK_WIDGET(label_), labelled(GTK_WIDGET(label_), caption));
  // A caption whose ink leaves the place takes a smaller size. A shorter one
  // keeps the size it has: the captions that change (the score) only grow.
  if (look_ && !inside(shownInk())) look_->own([this] { fit(); });
}

PangoRectangle Label::shownInk() const {
  PangoRectangle ink;
  pango_layout_get_pixel_extents(gtk_label_get_layout(label_), &ink, nullptr);
  const GdkPoint corner = cornerOf(GTK_WIDGET(label_));
  ink.x += corner.x;
  ink.y += corner.y;
  return ink;
}

void Label::setPlace(const GdkRectangle& place) {
  GtkWidget* widget = GTK_WIDGET(label_);
  g_return_if_fail(GTK_IS_FIXED(gtk_widget_get_parent(widget)));
  place_ = place;
  if (!look_) look_ = std::make_unique<LookWatch>(widget, [this] { fitToDesktop(); });
  look_->own([this] { fitToDesktop(); });
}

void Label::fitToDesktop() {
  if (resized_) gtk_widget_modify_font(GTK_WIDGET(label_), nullptr);
  resized_ = false;
  if (desktopFont_) pango_font_description_free(desktopFont_);
  desktopFont_ = desktopFontOf(GTK_WIDGET(label_));
  fit();
}

void Label::labelledBy(const Label& label) {
  // Only assistive technologies read the relation: without an accessibility
  // module there is nobody to tell.
  if (!accessibilityOn()) return;
  atk_object_add_relationship(gtk_widget_get_accessible(GTK_WIDGET(label_)), ATK_RELATION_LABELLED_BY,
                              gtk_widget_get_accessible(GTK_WIDGET(label.label_)));
}

PangoRectangle Label::inkAt(int size) const {
  PangoLayout* layout = gtk_widget_create_pango_layout(GTK_WIDGET(label_), gtk_label_get_text(label_));
  pango_layout_set_attributes(layout, gtk_label_get_attributes(label_));
  PangoFontDescription* font = fontAtSize(desktopFont_, size);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  g_object_unref(layout);
  const GdkPoint corner = cornerOf(GTK_WIDGET(label_));
  ink.x += corner.x;
  ink.y += corner.y;
  return ink;
}

bool Label::inside(const PangoRectangle& ink) const {
  if (ink.width <= 0 || ink.height <= 0) return true;
  // The text grows from the label's corner to the right and down, so those
  // edges are the ones a smaller size keeps it inside. A place whose left or
  // top edge is the corner itself says where the text starts: a face that
  // draws before its origin (an italic's overhang) crosses that edge at every
  // size, which no size mends, so it is not held against the text.
  const GdkPoint corner = cornerOf(GTK_WIDGET(label_));
  const bool leftKept = corner.x > place_.x, topKept = corner.y > place_.y;
  return (!leftKept || ink.x >= place_.x) && (!topKept || ink.y >= place_.y) &&
         ink.x + ink.width <= place_.x + place_.width && ink.y + ink.height <= place_.y + place_.height;
}

bool Label::inkFits(int size) const { return inside(inkAt(size)); }

void Label::fit() {
  const int desktopSize = pango_font_description_get_size(desktopFont_);
  // The desktop's own size is the usual answer, and costs no font load. While
  // the label draws at that size, the layout it keeps to draw its caption is
  // the one to measure: a layout of its own would shape the text once more.
  const PangoRectangle ink = resized_ ? inkAt(desktopSize) : shownInk();
  if (inside(ink)) {
    size_ = desktopSize;
    if (resized_) gtk_widget_modify_font(GTK_WIDGET(label_), nullptr);
    resized_ = false;
    return;
  }
  // Ink grows about in proportion to the size, from the label's corner, so the
  // share of the place that the text overruns most gives the first guess.
  GtkWidget* widget = GTK_WIDGET(label_);
  const GdkPoint corner = cornerOf(widget);
  const double across = double(place_.x + place_.width - corner.x) / std::max(ink.x + ink.width - corner.x, 1);
  const double down = double(place_.y + place_.height - corner.y) / std::max(ink.y + ink.height - corner.y, 1);
  const int guess = static_cast<int>(desktopSize * std::min(across, down));
  size_ = largestFittingSize(guess, desktopSize, [this](int size) { return inkFits(size); });
  PangoFontDescription* font = fontAtSize(desktopFont_, size_);
  gtk_widget_modify_font(widget, font);
  pango_font_description_free(font);
  resized_ = true;
}

}  // namespace forms
