// GTK 3: fonts and measures from the widget's style context, set through CSS
// (see forms/styles.h).
#include "forms/styles.h"

#include <algorithm>
#include <string>

#include "forms/fontfit.h"
#include "forms/gobject_ptr.h"

namespace forms {

namespace {

// The CSS that a widget of ours carries over its theme, one provider for each
// purpose, kept on the widget under its key.
void setWidgetCss(GtkWidget* widget, const char* purpose, const std::string& css) {
  const GQuark key = g_quark_from_string(purpose);
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  auto* provider = static_cast<GtkCssProvider*>(g_object_get_qdata(G_OBJECT(widget), key));
  if (css.empty()) {
    if (!provider) return;
    gtk_style_context_remove_provider(context, GTK_STYLE_PROVIDER(provider));
    g_object_set_qdata(G_OBJECT(widget), key, nullptr);
    return;
  }
  if (!provider) {
    provider = gtk_css_provider_new();
    g_object_set_qdata_full(G_OBJECT(widget), key, provider, g_object_unref);
    gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  GError* error = nullptr;
  if (!gtk_css_provider_load_from_data(provider, css.data(), static_cast<gssize>(css.size()), &error)) {
    g_warning("CSS for %s does not load: %s", purpose, error->message);
    g_error_free(error);
  }
}

// `font` as CSS declarations. A family name is quoted, with what CSS would
// take for its end or an escape taken out.
std::string cssFont(const PangoFontDescription* font) {
  std::string css;
  if (const char* family = pango_font_description_get_family(font)) {
    std::string name;
    for (const char* c = family; *c; ++c)
      if (*c != '"' && *c != '\\' && *c != '\n' && *c != ';' && *c != '}') name += *c;
    css += "font-family: \"" + name + "\";";
  }
  char number[G_ASCII_DTOSTR_BUF_SIZE];
  g_ascii_dtostr(number, sizeof number, pango_font_description_get_size(font) / double(PANGO_SCALE));
  css += std::string(" font-size: ") + number + (pango_font_description_get_size_is_absolute(font) ? "px;" : "pt;");
  css += " font-weight: " + std::to_string(static_cast<int>(pango_font_description_get_weight(font))) + ";";
  switch (pango_font_description_get_style(font)) {
    case PANGO_STYLE_ITALIC: css += " font-style: italic;"; break;
    case PANGO_STYLE_OBLIQUE: css += " font-style: oblique;"; break;
    default: css += " font-style: normal;"; break;
  }
  return css;
}

}  // namespace

PangoFontDescription* styleFontOf(GtkWidget* widget) {
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  PangoFontDescription* font = nullptr;
  gtk_style_context_get(context, gtk_style_context_get_state(context), GTK_STYLE_PROPERTY_FONT, &font, nullptr);
  return font ? font : pango_font_description_new();
}

void setWidgetFont(GtkWidget* widget, const PangoFontDescription* desc, int size) {
  if (!desc) {
    setWidgetCss(widget, "forms-font", "");
    return;
  }
  PangoFontDescription* font = fontAtSize(desc, size);
  // The widget's own node alone: a provider of a widget's context reaches the
  // nodes inside it (a scale's number, say) but not its child widgets.
  setWidgetCss(widget, "forms-font", "* { " + cssFont(font) + " }");
  pango_font_description_free(font);
}

int troughHeight(GtkRange* range) {
  // GTK 3 sizes the trough and slider by CSS, which its widgets do not tell:
  // they are what the scale's own height holds besides its number's line, and
  // the gap before it. The class is asked, since the widget's size request
  // would stand in for its own height.
  GtkWidget* widget = GTK_WIDGET(range);
  if (!GTK_IS_SCALE(range)) return 0;
  gint minimum = 0, natural = 0;
  GTK_WIDGET_GET_CLASS(widget)->get_preferred_height(widget, &minimum, &natural);
  if (!gtk_scale_get_draw_value(GTK_SCALE(range))) return minimum;
  PangoFontDescription* font = styleFontOf(widget);
  const int line = lineHeight(gtk_widget_get_pango_context(widget), font, "-0123456789");
  pango_font_description_free(font);
  return std::max(0, minimum - line);
}

void setTroughHeight(GtkRange* range, int height) {
  if (height <= 0) {
    setWidgetCss(GTK_WIDGET(range), "forms-trough", "");
    return;
  }
  const std::string px = std::to_string(std::max(1, height)) + "px";
  // The theme's padding round the scale, the trough's own height and the
  // slider's margins all go, and the slider takes the height.
  setWidgetCss(GTK_WIDGET(range), "forms-trough",
               "scale { padding: 0; min-height: 0; } trough { min-height: 1px; margin: 0; padding: 0; } "
               "slider { min-height: " + px + "; min-width: " + px + "; margin: 0; } value { margin: 0; }");
}

// The gap is in troughHeight.
int valueSpacing(GtkRange*) { return 0; }

// The desktop's settings that give every widget a new look.
constexpr const char* kLookSettings[] = {
    "notify::gtk-font-name",      "notify::gtk-theme-name",       "notify::gtk-xft-dpi",
    "notify::gtk-xft-antialias",  "notify::gtk-xft-hinting",      "notify::gtk-xft-hintstyle",
    "notify::gtk-xft-rgba",       "notify::gtk-application-prefer-dark-theme",
};

struct StyleWatch::Connections {
  SignalConnection settings[std::size(kLookSettings)];
};

StyleWatch::StyleWatch(GtkWidget* widget, void (*changed)(gpointer), gpointer data)
    : connections_(new Connections), changed_(changed), data_(data) {
  GtkSettings* settings = gtk_widget_get_settings(widget);
  for (std::size_t i = 0; i < std::size(kLookSettings); ++i)
    connections_->settings[i].connect(
        settings, kLookSettings[i], G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) { onChange(self); }), this);
}

StyleWatch::~StyleWatch() { delete connections_; }

void StyleWatch::onChange(gpointer self) {
  auto* watch = static_cast<StyleWatch*>(self);
  watch->changed_(watch->data_);
}

}  // namespace forms
