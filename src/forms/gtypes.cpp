#include "forms/gtypes.h"

#include "forms/stringgrid_accessible.h"

namespace forms {

namespace {

// --- FormsWindow -----------------------------------------------------------

struct FormWindow {
  GtkWindow parent;
  gint left;
  gint top;
};
struct FormWindowClass {
  GtkWindowClass parent_class;
};

enum { kPropLeft = 1, kPropTop, kPropInterval, kPropEnabled };

void formSetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  auto* self = reinterpret_cast<FormWindow*>(object);
  switch (id) {
    case kPropLeft: self->left = g_value_get_int(value); break;
    case kPropTop: self->top = g_value_get_int(value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void formGetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  auto* self = reinterpret_cast<FormWindow*>(object);
  switch (id) {
    case kPropLeft: g_value_set_int(value, self->left); break;
    case kPropTop: g_value_set_int(value, self->top); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void formClassInit(gpointer klass, gpointer) {
  auto* object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = formSetProperty;
  object_class->get_property = formGetProperty;
  const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      object_class, kPropLeft,
      g_param_spec_int("left", "Left", "Screen x of the window", -1, G_MAXINT, -1, flags));
  g_object_class_install_property(
      object_class, kPropTop,
      g_param_spec_int("top", "Top", "Screen y of the window", -1, G_MAXINT, -1, flags));
}

void formInit(GTypeInstance* instance, gpointer) {
  auto* self = reinterpret_cast<FormWindow*>(instance);
  self->left = -1;
  self->top = -1;
}

// --- FormsTimer ----------------------------------------------------------

struct TimerObject {
  GObject parent;
  guint interval;
  gboolean enabled;
};
struct TimerObjectClass {
  GObjectClass parent_class;
};

void timerSetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  auto* self = reinterpret_cast<TimerObject*>(object);
  switch (id) {
    case kPropInterval: self->interval = g_value_get_uint(value); break;
    case kPropEnabled: self->enabled = g_value_get_boolean(value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void timerGetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  auto* self = reinterpret_cast<TimerObject*>(object);
  switch (id) {
    case kPropInterval: g_value_set_uint(value, self->interval); break;
    case kPropEnabled: g_value_set_boolean(value, self->enabled); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void timerClassInit(gpointer klass, gpointer) {
  auto* object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = timerSetProperty;
  object_class->get_property = timerGetProperty;
  const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      object_class, kPropInterval,
      g_param_spec_uint("interval", "Interval", "Milliseconds between ticks", 0, G_MAXUINT, 1000, flags));
  g_object_class_install_property(
      object_class, kPropEnabled,
      g_param_spec_boolean("enabled", "Enabled", "Whether the clock counts", TRUE, flags));
}

void timerInit(GTypeInstance* instance, gpointer) {
  auto* self = reinterpret_cast<TimerObject*>(instance);
  self->interval = 1000;
  self->enabled = TRUE;
}

// --- FormsStringGrid -------------------------------------------------------

enum { kCellChanged, kSizeChanged, kGridSignals };
guint gridSignals[kGridSignals];

void gridClassInit(gpointer klass, gpointer) {
  // The grid's changes are told on its widget, so that whoever follows them
  // (its accessible object, a test) connects to them as to any GTK signal,
  // and GTK drops the handlers with the widget.
  const GType type = G_TYPE_FROM_CLASS(klass);
  // No marshaller of GLib's own takes two ints; without one, GLib marshals
  // through its generic one.
  gridSignals[kCellChanged] = g_signal_new("cell-changed", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                                           G_TYPE_NONE, 2, G_TYPE_INT, G_TYPE_INT);
  gridSignals[kSizeChanged] = g_signal_new("size-changed", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                                           g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
}

GType registerStatic(GType parent, const char* name, guint class_size, GClassInitFunc class_init,
                     guint instance_size, GInstanceInitFunc instance_init) {
  return g_type_register_static_simple(parent, g_intern_static_string(name), class_size, class_init,
                                       instance_size, instance_init, GTypeFlags(0));
}

}  // namespace

GType formWindowGetType() {
  static const GType type = registerStatic(GTK_TYPE_WINDOW, "FormsWindow", sizeof(FormWindowClass),
                                           formClassInit, sizeof(FormWindow), formInit);
  return type;
}

GType timerObjectGetType() {
  static const GType type = registerStatic(G_TYPE_OBJECT, "FormsTimer", sizeof(TimerObjectClass),
                                           timerClassInit, sizeof(TimerObject), timerInit);
  return type;
}

GType stringGridWidgetGetType() {
  // The grid's widget is a plain drawing area of its own type, so that its
  // accessible object can be told apart from other drawing areas.
  static const GType type = [] {
    GTypeQuery query;
    g_type_query(GTK_TYPE_DRAWING_AREA, &query);
    return registerStatic(GTK_TYPE_DRAWING_AREA, "FormsStringGrid", query.class_size, gridClassInit,
                          query.instance_size, nullptr);
  }();
  return type;
}

void stringGridWidgetCellChanged(GtkWidget* widget, gint col, gint row) {
  g_signal_emit(widget, gridSignals[kCellChanged], 0, col, row);
}

void stringGridWidgetSizeChanged(GtkWidget* widget) { g_signal_emit(widget, gridSignals[kSizeChanged], 0); }

void registerTypes() {
  formWindowGetType();
  timerObjectGetType();
  stringGridWidgetGetType();
  registerStringGridAccessible();
}

}  // namespace forms
