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

// The box that `widget` asks for in the fixed layout `layout`, or the
// layout's own box, from its corner.
GdkRectangle boxOf(GtkWidget* layout, GtkWidget* widget) {
  GdkRectangle box{0, 0, 0, 0};
  if (widget != layout) {
    const GdkPoint corner = cornerOf(widget);
    box.x = corner.x;
    box.y = corner.y;
  }
  gtk_widget_get_size_request(widget, &box.width, &box.height);
  return box;
}

}  // namespace

Label::Label(Form& owner, const char* id)
    : Component(id), label_(GTK_LABEL(owner.object(id, GTK_TYPE_LABEL))) {
  owner.registerComponent(*this, G_OBJECT(label_));
  PangoFontDescription* font = styleFontOf(GTK_WIDGET(label_));
  size_ = pango_font_description_get_size(font);
  pango_font_description_free(font);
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

void Label::keepBetween(const Neighbours& neighbours) {
  GtkWidget* widget = GTK_WIDGET(label_);
  GtkWidget* layout = gtk_widget_get_parent(widget);
  g_return_if_fail(GTK_IS_FIXED(layout));
  const GdkRectangle whole = boxOf(layout, layout);
  place_ = whole;
  if (neighbours.above) {
    const GdkRectangle above = boxOf(layout, neighbours.above);
    place_.y = above.y + above.height;
  }
  if (neighbours.below) place_.height = boxOf(layout, neighbours.below).y;
  if (neighbours.after) place_.width = boxOf(layout, neighbours.after).x;
  place_.height -= place_.y;
  place_.width -= place_.x;
  if (!look_) look_ = std::make_unique<LookWatch>(widget, [this] { fitToDesktop(); });
  look_->own([this] { fitToDesktop(); });
}

void Label::fitToDesktop() {
  if (resized_) setWidgetFont(GTK_WIDGET(label_), nullptr);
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
  GtkWidget* widget = GTK_WIDGET(label_);
  const int desktopSize = pango_font_description_get_size(desktopFont_);
  // The desktop's own size is the usual answer, and costs no font load. While
  // the label draws at that size, the layout it keeps to draw its caption is
  // the one to measure: a layout of its own would shape the text once more.
  PangoRectangle atDesktop{};
  const auto fits = [&](int size) {
    if (size != desktopSize) return inkFits(size);
    atDesktop = resized_ ? inkAt(size) : shownInk();
    return inside(atDesktop);
  };
  // Ink grows about in proportion to the size, from the label's corner, so the
  // share of the place that the text overruns most gives the first guess.
  const auto guess = [&] {
    const GdkPoint corner = cornerOf(widget);
    const double across =
        double(place_.x + place_.width - corner.x) / std::max(atDesktop.x + atDesktop.width - corner.x, 1);
    const double down =
        double(place_.y + place_.height - corner.y) / std::max(atDesktop.y + atDesktop.height - corner.y, 1);
    return static_cast<int>(desktopSize * std::min(across, down));
  };
  size_ = fittedSize(desktopSize, fits, guess);
  const bool resized = size_ != desktopSize;
  if (resized) setWidgetFont(widget, desktopFont_, size_);
  else if (resized_) setWidgetFont(widget, nullptr);
  resized_ = resized;
}

}  // namespace forms
