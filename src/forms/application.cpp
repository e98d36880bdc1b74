#include "forms/application.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "forms/drawing.h"
#include "forms/gtypes.h"
#include "forms/resources.h"
#include "forms/x11.h"

namespace forms {

namespace {

// What the toolkit looked for and did not find, for a program that cannot start.
std::string noDisplayMessage() {
  const auto named = [](const char* variable, const char* what) {
    const char* value = g_getenv(variable);
    return value && *value ? std::string(what) + " \"" + value + "\" (" + variable + ") cannot be reached"
                           : std::string("no ") + what + " is set (" + variable + ")";
  };
  std::string message = "no display to show the game on: ";
#if GTK_CHECK_VERSION(3, 0, 0)
  message += named("WAYLAND_DISPLAY", "Wayland display") + ", and ";
#endif
  return message + named("DISPLAY", "X display");
}

// With a standard descriptor closed (`program 2>&-`), the next file opened
// would take its number: the X connection, say, which would then receive
// every warning the toolkit writes to standard error. Each closed one is
// opened on /dev/null before anything else can be.
void openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", O_RDWR);
    if (null > fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

// Whether `window` has been given an icon of its own.
bool hasOwnIcon(GtkWindow* window) {
  GList* own = gtk_window_get_icon_list(window);
  g_list_free(own);
  return own != nullptr;
}

}  // namespace

Application::Application() { g_hook_list_init(&hooks_, sizeof(GHook)); }

Application& application() {
  // Never destroyed: exit() can come from inside the toolkit (GDK ends the
  // process when the X server goes away), and destroying the windows then would
  // run their destructors against a dead display and against hooks that the
  // static destruction has already freed. The normal end destroys the windows
  // itself, through destroyForms().
  static Application& app = *new Application;
  return app;
}

void Application::Initialize(int& argc, char**& argv, const std::string& iconFolder) {
  openClosedStandardDescriptors();
  // The program plays keys and takes no text: its one text box is read-only.
  // The desktop's input method has nothing to compose for it, and only does
  // harm. A text view hands it every key all the same, and XIM hands each key
  // back from its server as a new event, which the window's key handling takes
  // a second time; ibus's module, loaded as the text view is built, starts a
  // D-Bus session of its own that outlives the program when there is none.
  // Choosing another module for the one text view does not help in GTK 2: the
  // choice goes through the default module, which it loads. So every window
  // takes GTK's own input method, which works in the process and answers each
  // key once, as the game window, which has no text view, always has. The
  // variable is read when the first text view's method is chosen, and set
  // here while the program still has one thread.
  g_setenv("GTK_IM_MODULE", "gtk-im-context-simple", TRUE);
  // Once the font map exists, Pango loads fontconfig's configuration and font
  // list on a thread of its own, and the first text the windows measure waits
  // for it. Made before the toolkit starts (but after the standard descriptors,
  // which fontconfig's files must not take), the map lets that run on another
  // core while the toolkit starts and the windows are built, the same map that
  // GDK then takes for every window.
  pango_cairo_font_map_get_default();
  // Where no display can be opened GTK says only "cannot open display:" and
  // the display's name, none at all where none is set, as on a console or in a
  // Wayland session whose compositor has gone; the player is told what was tried.
  if (!gtk_init_check(&argc, &argv)) startupError(noDisplayMessage());
  guardXDisplay(gdk_display_get_default());
  registerTypes();
  GError* error = nullptr;
  gchar** names = g_resources_enumerate_children(iconFolder.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  if (!names) {
    const std::string message = "missing icon folder " + iconFolder + ": " + error->message;
    g_error_free(error);
    startupError(message);
  }
  // Each image in the folder is one size of the icon, and every size it holds
  // is offered.
  const std::string folder = iconFolder.ends_with('/') ? iconFolder : iconFolder + "/";
  g_list_free_full(std::exchange(icons_, nullptr), g_object_unref);
  iconPaths_.clear();
  for (gchar** name = names; *name; ++name)
    if (!g_str_has_suffix(*name, "/")) iconPaths_.push_back(folder + *name);
  g_strfreev(names);
  // Loading the icon's images and handing them to the window manager is work
  // that the first frame need not wait for, so it waits until the first
  // window has drawn its first frame.
  if (!iconHook_) {
    // The widget class makes its signals when it is first used.
    gpointer widgetClass = g_type_class_ref(GTK_TYPE_WIDGET);
    iconHook_ = g_signal_add_emission_hook(g_signal_lookup(drawSignalName(), GTK_TYPE_WIDGET), 0, onFirstFrame,
                                           this, nullptr);
    g_type_class_unref(widgetClass);
  }
}

gboolean Application::onFirstFrame(GSignalInvocationHint*, guint, const GValue*, gpointer self) {
  auto* app = static_cast<Application*>(self);
  app->iconHook_ = 0;
  // Below the drawing, so it runs once the whole pass that drew the frame is over.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, applyIcon, app, nullptr);
  return FALSE;  // the hook has done its work
}

gboolean Application::applyIcon(gpointer self) {
  auto* app = static_cast<Application*>(self);
  if (app->icons_) return G_SOURCE_REMOVE;
  // The smallest size first.
  for (const std::string& path : app->iconPaths_)
    if (GdkPixbuf* icon = resourceIcon(path.c_str())) app->icons_ = g_list_prepend(app->icons_, icon);
  app->icons_ = g_list_sort(app->icons_, [](gconstpointer a, gconstpointer b) {
    return gdk_pixbuf_get_width(GDK_PIXBUF(a)) - gdk_pixbuf_get_width(GDK_PIXBUF(b));
  });
  if (!app->icons_) return G_SOURCE_REMOVE;
  app->oldStyleIcon_.make(app->icons_);
  // The windows to come take it from GTK as they are realised; the windows
  // already realised are given it now.
  gtk_window_set_default_icon_list(app->icons_);
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next) {
    GtkWindow* window = GTK_WINDOW(it->data);
    // A window with an icon of its own keeps it.
    if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL || !gtk_widget_get_realized(GTK_WIDGET(window)) ||
        hasOwnIcon(window))
      continue;
    gtk_window_set_icon_list(window, app->icons_);
    app->giveOldStyleIcon(window);
  }
  g_list_free(windows);
  return G_SOURCE_REMOVE;
}

void Application::giveOldStyleIcon(GtkWindow* window) const {
  oldStyleIcon_.give(window);
}

void Application::adopt(Form* form) {
  forms_.emplace_back(form);
  // Every later window belongs to the main window, so that the window manager
  // keeps it above that window; it keeps the place its description gives it.
  if (mainForm_) gtk_window_set_transient_for(form->window(), mainForm_->window());
  if (!mainForm_) mainForm_ = form;
}

void Application::replace(Form* old, Form* form) {
  // The new window takes the old one's place, so that the windows are still
  // destroyed in the order they were first created.
  const auto it = std::find_if(forms_.begin(), forms_.end(), [old](const auto& f) { return f.get() == old; });
  if (it == forms_.end()) {
    adopt(form);
    return;
  }
  if (mainForm_ == old) mainForm_ = form;
  it->reset(form);
  // It belongs to the main window, as it did when first created.
  if (form != mainForm_) gtk_window_set_transient_for(form->window(), mainForm_->window());
}

void Application::Run() {
  terminated_ = false;
  if (!mainForm_) return;
  mainForm_->Show();
  if (!terminated_) gtk_main();
}

// The hooks are the first step of a window's own key handling: they run for
// the program's windows alone and take the control that has the focus as
// sender. GTK's key snoopers see every key event of every window, releases
// and message boxes included, before any window knows of it, so the hooks
// are kept in GLib's hook list and run from the window's key handling. A
// hook that a running hook removes runs no more; one that it adds comes into
// the same run when it goes last.
void Application::AddOnKeyDownBeforeHandler(Component* owner, KeyEvent hook, bool asFirst) {
  g_return_if_fail(hook != nullptr);
  GHook* entry = g_hook_alloc(&hooks_);
  entry->func = owner;
  entry->data = new KeyEvent(std::move(hook));
  entry->destroy = [](gpointer data) { delete static_cast<KeyEvent*>(data); };
  if (asFirst)
    g_hook_prepend(&hooks_, entry);
  else
    g_hook_append(&hooks_, entry);
}

void Application::RemoveAllHandlersOfObject(Component* owner) {
  while (GHook* hook = g_hook_find_func(&hooks_, TRUE, owner)) g_hook_destroy_link(&hooks_, hook);
}

void Application::runKeyDownHooks(Component* sender, std::uint16_t& key, ShiftState shift) {
  struct Press {
    Component* sender;
    std::uint16_t& key;
    ShiftState shift;
  } press{sender, key, shift};
  // A hook may run again from a modal loop that an earlier run of it opened.
  g_hook_list_marshal(
      &hooks_, TRUE,
      [](GHook* hook, gpointer data) {
        auto* p = static_cast<Press*>(data);
        (*static_cast<KeyEvent*>(hook->data))(p->sender, p->key, p->shift);
      },
      &press);
}

bool Application::blocked(GtkWindow* window) const {
  // GTK keeps every modal window and box that is on the screen on its grab
  // stack, the last shown on top. An open menu grabs as well, for the window
  // it belongs to.
  GtkWidget* grab = gtk_grab_get_current();
  if (!grab) return false;
  if (GTK_IS_MENU(grab))
    if (GtkWidget* attached = gtk_menu_get_attach_widget(GTK_MENU(grab))) grab = attached;
  GtkWidget* top = gtk_widget_get_toplevel(grab);
  return top != GTK_WIDGET(window) && GTK_IS_WINDOW(top) && gtk_window_get_modal(GTK_WINDOW(top));
}

void Application::formClosed(Form* form) {
  if (form != mainForm_) return;
  terminated_ = true;
  if (gtk_main_level() > 0) gtk_main_quit();
}

void Application::destroyForms() {
  while (!forms_.empty()) forms_.pop_back();
  mainForm_ = nullptr;
  g_hook_list_clear(&hooks_);
  g_hook_list_init(&hooks_, sizeof(GHook));
  terminated_ = false;
}

}  // namespace forms
