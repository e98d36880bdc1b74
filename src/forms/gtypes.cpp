#include "forms/gtypes.h"

#include "forms/stringgrid_accessible.h"

#include <initializer_list>

namespace forms {

namespace {

// --- FormsWindow -----------------------------------------------------------

struct FormsWindow {
  GtkWindow parent;
  gint left;
  gint top;
};
struct FormsWindowClass {
  GtkWindowClass parent_class;
};

G_DEFINE_TYPE(FormsWindow, forms_window, GTK_TYPE_WINDOW)

enum { kPropLeft = 1, kPropTop, kPropInterval, kPropEnabled };

void formSetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  auto* self = reinterpret_cast<FormsWindow*>(object);
  switch (id) {
    case kPropLeft: self->left = g_value_get_int(value); break;
    case kPropTop: self->top = g_value_get_int(value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void formGetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  auto* self = reinterpret_cast<FormsWindow*>(object);
  switch (id) {
    case kPropLeft: g_value_set_int(value, self->left); break;
    case kPropTop: g_value_set_int(value, self->top); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

// The events of ours that a description binds on these types (the table
// beside Form::bindEvent) are declared as signals of the types as well,
// though never emitted: GTK 3's builder refuses a description that names a
// signal its object's type lacks, where GTK 2's hands every name on.
void declareEvents(GType type, std::initializer_list<const char*> events) {
  for (const char* event : events)
    g_signal_new(event, type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
}

void forms_window_class_init(FormsWindowClass* klass) {
  declareEvents(G_TYPE_FROM_CLASS(klass), {"create", "close-query"});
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

void forms_window_init(FormsWindow* self) {
  self->left = -1;
  self->top = -1;
}

// --- FormsTimer ----------------------------------------------------------

struct FormsTimer {
  GObject parent;
  guint interval;
  gboolean enabled;
};
struct FormsTimerClass {
  GObjectClass parent_class;
};

G_DEFINE_TYPE(FormsTimer, forms_timer, G_TYPE_OBJECT)

void timerSetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  auto* self = reinterpret_cast<FormsTimer*>(object);
  switch (id) {
    case kPropInterval: self->interval = g_value_get_uint(value); break;
    case kPropEnabled: self->enabled = g_value_get_boolean(value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void timerGetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  auto* self = reinterpret_cast<FormsTimer*>(object);
  switch (id) {
    case kPropInterval: g_value_set_uint(value, self->interval); break;
    case kPropEnabled: g_value_set_boolean(value, self->enabled); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void forms_timer_class_init(FormsTimerClass* klass) {
  declareEvents(G_TYPE_FROM_CLASS(klass), {"timer"});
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

void forms_timer_init(FormsTimer* self) {
  self->interval = 1000;
  self->enabled = TRUE;
}

// --- FormsStringGrid -------------------------------------------------------

// The grid's widget is a plain drawing area of its own type, so that its
// accessible object can be told apart from other drawing areas.
struct FormsStringGrid {
  GtkDrawingArea parent;
};
struct FormsStringGridClass {
  GtkDrawingAreaClass parent_class;
};

G_DEFINE_TYPE(FormsStringGrid, forms_string_grid, GTK_TYPE_DRAWING_AREA)

enum { kCellChanged, kSizeChanged, kGridSignals };
guint gridSignals[kGridSignals];

void forms_string_grid_class_init(FormsStringGridClass* klass) {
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

void forms_string_grid_init(FormsStringGrid*) {}

}  // namespace

GType formWindowGetType() { return forms_window_get_type(); }

GType timerObjectGetType() { return forms_timer_get_type(); }

GType stringGridWidgetGetType() { return forms_string_grid_get_type(); }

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
