// GTK 2: fonts and measures from the widget's GtkStyle, set through rc styles
// (see forms/styles.h).
#include "forms/styles.h"

#include <set>
#include <string>

#include "forms/fontfit.h"
#include "forms/gobject_ptr.h"

namespace forms {

namespace {

// Gives `widget` the integer style property `property` (of its own type, such
// as "slider-width") at `value`, over what its theme says, or, with no
// `property`, gives it back the theme's values. GTK 2 has no call that sets a
// style property for one widget: they come from rc styles only, so the widget
// is named after the value and an rc style for that name is parsed, once per
// name, since GTK keeps every rc string it parsed and reads them all again
// with a new theme. The widget takes the rc style's name for its own.
void setStyleProperty(GtkWidget* widget, const char* property = nullptr, int value = 0) {
  if (!property) {
    // A widget's new name gives it the rc styles of that name.
    gtk_widget_set_name(widget, nullptr);
    return;
  }
  // Named after the widget's own type, which GTK looks at before the types it
  // derives from, where a theme sets its own value.
  const char* type = G_OBJECT_TYPE_NAME(widget);
  const std::string name = std::string("forms-") + type + "-" + property + "-" + std::to_string(value);
  // Every rc style parsed stays for the program's life.
  static std::set<std::string> parsed;
  if (parsed.insert(name).second) {
    const std::string rc = "style \"" + name + "\" { " + type + "::" + property + " = " + std::to_string(value) +
                           " }\nwidget \"*." + name + "\" style : highest \"" + name + "\"\n";
    gtk_rc_parse_string(rc.c_str());
  }
  gtk_widget_set_name(widget, name.c_str());
  gtk_widget_reset_rc_styles(widget);
}

// The trough's border and the focus line around it, which the trough's height
// holds besides the slider.
int troughEdges(GtkRange* range) {
  GtkWidget* widget = GTK_WIDGET(range);
  gint troughBorder = 0, focusLine = 0, focusPadding = 0;
  gtk_widget_style_get(widget, "trough-border", &troughBorder, "focus-line-width", &focusLine, "focus-padding",
                       &focusPadding, nullptr);
  const int focus = gtk_widget_get_can_focus(widget) ? 2 * (focusLine + focusPadding) : 0;
  return 2 * troughBorder + focus;
}

}  // namespace

PangoFontDescription* styleFontOf(GtkWidget* widget) {
  gtk_widget_ensure_style(widget);
  return pango_font_description_copy(gtk_widget_get_style(widget)->font_desc);
}

void setWidgetFont(GtkWidget* widget, const PangoFontDescription* desc, int size) {
  if (!desc) {
    gtk_widget_modify_font(widget, nullptr);
    return;
  }
  PangoFontDescription* font = fontAtSize(desc, size);
  gtk_widget_modify_font(widget, font);
  pango_font_description_free(font);
}

int troughHeight(GtkRange* range) {
  gint sliderWidth = 0;
  gtk_widget_style_get(GTK_WIDGET(range), "slider-width", &sliderWidth, nullptr);
  return sliderWidth + troughEdges(range);
}

void setTroughHeight(GtkRange* range, int height) {
  if (height <= 0) {
    setStyleProperty(GTK_WIDGET(range));
    return;
  }
  setStyleProperty(GTK_WIDGET(range), "slider-width", std::max(1, height - troughEdges(range)));
}

int valueSpacing(GtkRange* range) {
  gint spacing = 0;
  gtk_widget_style_get(GTK_WIDGET(range), "value-spacing", &spacing, nullptr);
  return spacing;
}

struct StyleWatch::Connections {
  SignalConnection styleSet;
};

StyleWatch::StyleWatch(GtkWidget* widget, void (*changed)(gpointer), gpointer data)
    : connections_(new Connections), changed_(changed), data_(data) {
  connections_->styleSet.connect(widget, "style-set",
                                 G_CALLBACK(+[](GtkWidget*, GtkStyle* previous, gpointer self) {
                                   // A widget's first style is the one it was fitted to.
                                   if (previous) onChange(self);
                                 }),
                                 this);
}

StyleWatch::~StyleWatch() { delete connections_; }

void StyleWatch::onChange(gpointer self) {
  auto* watch = static_cast<StyleWatch*>(self);
  watch->changed_(watch->data_);
}

}  // namespace forms
