#include "forms/form.h"

#include "forms/application.h"
#include "forms/desktop.h"
#include "forms/gtypes.h"
#include "forms/keys.h"
#include "forms/widgets.h"

namespace forms {

namespace {

struct BindContext {
  Form* form;
  const std::map<std::string, Handler>* table;
  std::string error;
};

// The component that stands for a description's object lives on the object,
// under this key; the object goes with the window, after its components.
GQuark componentKey() {
  static const GQuark key = g_quark_from_static_string("forms-component");
  return key;
}

Component* componentOf(gpointer object) {
  return static_cast<Component*>(g_object_get_qdata(G_OBJECT(object), componentKey()));
}

// Destroys every toplevel window that `builder` holds.
void destroyToplevels(GtkBuilder* builder) {
  GSList* objects = gtk_builder_get_objects(builder);
  for (GSList* it = objects; it; it = it->next)
    if (GTK_IS_WINDOW(it->data) && !gtk_widget_get_parent(GTK_WIDGET(it->data)))
      gtk_widget_destroy(GTK_WIDGET(it->data));
  g_slist_free(objects);
}

}  // namespace

std::string descriptionId(GObject* object) {
  // GtkBuilder keeps the id of an object that is not a GtkBuildable, such as
  // the clock, on the object's data.
  const char* name = GTK_IS_BUILDABLE(object)
                         ? gtk_buildable_get_name(GTK_BUILDABLE(object))
                         : static_cast<const char*>(g_object_get_data(object, "gtk-builder-name"));
  return name ? name : "?";
}

Form::Form(const std::string& name, const std::string& ui) : Component(name) {
  registerTypes();
  builder_ = GObjectPtr<GtkBuilder>(gtk_builder_new());
  // Toplevel windows belong to GTK rather than to the builder, so should the
  // window not be built (start-up errors throw in tests), the windows its
  // description has built so far are destroyed here. Once it is built, the
  // destructor destroys the window.
  struct Unbuilt {
    GtkBuilder* builder;
    bool built = false;
    ~Unbuilt() {
      if (!built) destroyToplevels(builder);
    }
  } unbuilt{builder_.get()};
  GError* error = nullptr;
  if (!gtk_builder_add_from_string(builder_.get(), ui.data(), ui.size(), &error)) {
    const std::string message = "the description of window " + name + " does not load: " + error->message;
    g_error_free(error);
    startupError(message);
  }
  window_ = GTK_WINDOW(object(name.c_str(), GTK_TYPE_WINDOW));
  // The window is ours now; the builder's reference goes with the builder.
  g_object_ref(window_);

  if (G_TYPE_CHECK_INSTANCE_TYPE(window_, formWindowGetType())) {
    g_object_get(window_, "left", &left_, "top", &top_, nullptr);
    if (left_ >= 0 && top_ >= 0) gtk_window_move(window_, left_, top_);
  }
  // A screen that changes size, or monitors that come and go, may leave a
  // shown window partly off the screen.
  GdkScreen* screen = gtk_window_get_screen(window_);
  screenSize_.connect(screen, "size-changed", G_CALLBACK(onScreenChanged), this);
  monitors_.connect(screen, "monitors-changed", G_CALLBACK(onScreenChanged), this);
  keyPress_.connect(window_, "key-press-event", G_CALLBACK(onKeyPress), this);
  deleteEvent_.connect(window_, "delete-event", G_CALLBACK(onDelete), this);
  realize_.connect(window_, "realize", G_CALLBACK(onRealize), this);
  hide_.connect(window_, "hide", G_CALLBACK(onHide), this);
  destroy_.connect(window_, "destroy", G_CALLBACK(onDestroy), this);
  unbuilt.built = true;
}

Form::~Form() {
  application().RemoveAllHandlersOfObject(this);
  keyPress_.disconnect();
  deleteEvent_.disconnect();
  screenSize_.disconnect();
  monitors_.disconnect();
  realize_.disconnect();
  hide_.disconnect();
  destroy_.disconnect();
  if (modalLoop_) g_main_loop_quit(modalLoop_);
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(window_);
}

std::string Form::Caption() const {
  const char* title = gtk_window_get_title(window_);
  return title ? title : "";
}

void Form::SetCaption(const std::string& caption) { gtk_window_set_title(window_, caption.c_str()); }

bool Form::Visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }

void Form::Show() {
  if (Visible()) return;
  // The show handler runs before the window is on the screen, so that its
  // first frame already shows what the handler set up.
  if (OnShow) OnShow(this);
  GSList* objects = gtk_builder_get_objects(builder_.get());
  for (GSList* it = objects; it; it = it->next)
    if (Component* component = componentOf(it->data)) component->beforeShow();
  g_slist_free(objects);
  place();
  gtk_widget_show(GTK_WIDGET(window_));
}

void Form::place() {
  if (left_ < 0 || top_ < 0) return;
  // A window that belongs to another opens at its place on the monitor that
  // holds that window, wherever the player has moved it; the main window at
  // its place on the screen. Either stays whole on its monitor, however small.
  GdkScreen* screen = gtk_window_get_screen(window_);
  GtkWindow* owner = gtk_window_get_transient_for(window_);
  GdkRectangle area{left_, top_, 0, 0};
  GdkRectangle monitor;
  if (owner && gtk_widget_get_mapped(GTK_WIDGET(owner))) {
    monitor = monitorOf(gtk_widget_get_window(GTK_WIDGET(owner)));
    area.x += monitor.x;
    area.y += monitor.y;
  } else {
    monitor = monitorAt(screen, left_, top_);
  }
  const GtkRequisition size = requestedSize(GTK_WIDGET(window_));
  area.width = size.width;
  area.height = size.height;
  area = keptInside(area, monitor);
  gtk_window_move(window_, area.x, area.y);
}

void Form::keepOnScreen() {
  if (!Visible() || !gtk_widget_get_realized(GTK_WIDGET(window_))) return;
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkRectangle frame;
  gdk_window_get_frame_extents(window, &frame);
  const GdkRectangle kept = keptInside(frame, monitorOf(window));
  if (kept.x == frame.x && kept.y == frame.y) return;
  gint x = 0, y = 0;
  gtk_window_get_position(window_, &x, &y);
  gtk_window_move(window_, x + kept.x - frame.x, y + kept.y - frame.y);
}

void Form::onScreenChanged(GdkScreen*, gpointer self) { static_cast<Form*>(self)->keepOnScreen(); }

ModalResult Form::ShowModal() {
  g_return_val_if_fail(!Visible(), ModalResult::NotShown);
  if (destroyed_) return ModalResult::NotShown;
  // GTK grabs for a modal window while it is on the screen.
  gtk_window_set_modal(window_, TRUE);
  Show();
  ModalResult result = ModalResult::NotShown;
  if (Visible()) {
    modalLoop_ = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(modalLoop_);
    g_main_loop_unref(modalLoop_);
    modalLoop_ = nullptr;
    result = ModalResult::Cancel;
  }
  gtk_window_set_modal(window_, FALSE);
  return result;
}

void Form::Close() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (!canClose) return;
  gtk_widget_hide(GTK_WIDGET(window_));
  if (modalLoop_) g_main_loop_quit(modalLoop_);
  application().formClosed(this);
}

GObject* Form::object(const char* id, GType type) const {
  GObject* found = gtk_builder_get_object(builder_.get(), id);
  if (!found) startupError("window " + Name() + " has no '" + id + "' in its description");
  if (!G_TYPE_CHECK_INSTANCE_TYPE(found, type))
    startupError("'" + std::string(id) + "' of window " + Name() + " is a " + G_OBJECT_TYPE_NAME(found) +
                 ", not a " + g_type_name(type));
  return found;
}

void Form::registerComponent(Component& component, GObject* object) {
  g_object_set_qdata(object, componentKey(), &component);
}

void Form::bindHandlers(const HandlerTable& table) {
  BindContext context{this, &table, {}};
  gtk_builder_connect_signals_full(
      builder_.get(),
      [](GtkBuilder*, GObject* object, const gchar* signal, const gchar* handlerName, GObject*,
         GConnectFlags, gpointer data) {
        auto* ctx = static_cast<BindContext*>(data);
        if (!ctx->error.empty()) return;
        const std::string name = handlerName;
        const auto handler = ctx->table->find(name);
        if (handler == ctx->table->end()) {
          ctx->error = "unknown handler '" + name + "' in the description of window " + ctx->form->Name();
          return;
        }
        Component* target = object == G_OBJECT(ctx->form->window()) ? ctx->form : componentOf(object);
        if (!target) {
          ctx->error = "handler '" + name + "' is set on '" + descriptionId(object) + "', which window " +
                       ctx->form->Name() + " does not use";
          return;
        }
        if (!target->bindEvent(signal, handler->second))
          ctx->error =
              "handler '" + name + "' does not fit event '" + signal + "' of '" + descriptionId(object) + "'";
      },
      &context);
  if (!context.error.empty()) startupError(context.error);
}

bool Form::bindEvent(const std::string& signal, const Handler& handler) {
  if (signal == "create" && std::holds_alternative<NotifyEvent>(handler)) {
    OnCreate = std::get<NotifyEvent>(handler);
  } else if (signal == "show" && std::holds_alternative<NotifyEvent>(handler)) {
    OnShow = std::get<NotifyEvent>(handler);
  } else if (signal == "key-press-event" && std::holds_alternative<KeyEvent>(handler)) {
    OnKeyDown = std::get<KeyEvent>(handler);
  } else if (signal == "close-query" && std::holds_alternative<CloseQueryEvent>(handler)) {
    OnCloseQuery = std::get<CloseQueryEvent>(handler);
  } else {
    return false;
  }
  return true;
}

void Form::keyDown(std::uint16_t& key, ShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void Form::DoCreate() {
  if (OnCreate) OnCreate(this);
}

Component* Form::keyTarget() const {
  GtkWidget* focus = gtk_window_get_focus(window_);
  if (Component* component = focus ? componentOf(focus) : nullptr) return component;
  return const_cast<Form*>(this);
}

gboolean Form::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<Form*>(data);
  const std::uint16_t code = keyCode(*event);
  std::uint16_t key = code;
  const ShiftState shift = shiftState(event->state);
  Component* target = self->keyTarget();
  application().runKeyDownHooks(target, key, shift);
  // A hook that sets the key to 0 has consumed it.
  if (key != 0) target->keyDown(key, shift);
  // GTK's own key handling never takes the game's keys: F1 opens no help, and
  // a letter in a window without a focused control goes nowhere else.
  if (code == VK_F1 || code == VK_F2) return TRUE;
  return target == self && isLetterCode(code);
}

gboolean Form::onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<Form*>(data);
  if (!application().blocked(self->window_)) self->Close();
  return TRUE;
}

void Form::onHide(GtkWidget*, gpointer data) {
  // A window hidden by anything but Close() ends its modal showing all the
  // same, or the loop would wait for a close that can no longer come.
  auto* self = static_cast<Form*>(data);
  if (self->modalLoop_) g_main_loop_quit(self->modalLoop_);
}

void Form::onDestroy(GtkWidget*, gpointer data) {
  // Our own destructor disconnects first, so this is the toolkit destroying
  // the window for someone else, typically another program that destroyed its
  // X window. It ends a modal showing, and the main window's end ends the
  // program, as a granted close would, without asking.
  auto* self = static_cast<Form*>(data);
  self->destroyed_ = true;
  if (self->modalLoop_) g_main_loop_quit(self->modalLoop_);
  application().formClosed(self);
}

void Form::onRealize(GtkWidget* widget, gpointer) {
  // GTK has given the window its icon, once there is one, as it realised it.
  application().giveOldStyleIcon(GTK_WINDOW(widget));
  // A window of fixed size offers only moving and closing, through the Motif
  // hints that GDK's functions and decorations set. The title bar of a window
  // that belongs to another holds the close button alone; a main window keeps
  // its window menu. The window keeps the type its description gives: a
  // manager that offers minimising whatever the hints say does so, and the
  // types that some managers never minimise (a toolbar) are the ones that they
  // neither close nor give the keyboard to on a click.
  if (!gtk_window_get_resizable(GTK_WINDOW(widget))) {
    gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
    const bool owned = gtk_window_get_transient_for(GTK_WINDOW(widget)) != nullptr;
    gdk_window_set_decorations(
        gtk_widget_get_window(widget),
        static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | (owned ? 0 : GDK_DECOR_MENU)));
  }
}

}  // namespace forms
