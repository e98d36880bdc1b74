#pragma once
// The application object: toolkit start, the icon, the windows, the event loop
// and the application-wide key-down hooks.
#include <gtk/gtk.h>

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "forms/component.h"
#include "forms/form.h"
#include "forms/gobject_ptr.h"
#include "forms/icon.h"

namespace forms {

class Application {
 public:
  Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Starts the toolkit on the display and loads the images in the registered
  // resource folder `iconFolder`, one for each size, as the icon of all
  // windows. The icon goes onto every window, and becomes the default of those
  // to come, once the first window has drawn its first frame.
  void Initialize(int& argc, char**& argv, const std::string& iconFolder);

  // Creates a window of type T. `ref` points at the window before its
  // construction runs, and is null again if the construction fails; the first
  // window created becomes the main window.
  template <class T>
  void CreateForm(T*& ref);
  // Builds the window that `ref` points at afresh, in the place of one whose
  // toplevel has been destroyed; `ref` then points at the new window.
  template <class T>
  void RecreateForm(T*& ref);

  Form* MainForm() const { return mainForm_; }
  // Shows the main window and runs the event loop until it has closed.
  void Run();
  // Whether the main window has closed.
  bool Terminated() const { return terminated_; }

  // Registers `hook` to run for every key press in the program's windows
  // (never in a message box), before the focused control's own handler;
  // `asFirst` puts it ahead of the hooks registered before. The hook belongs
  // to `owner`.
  void AddOnKeyDownBeforeHandler(Component* owner, KeyEvent hook, bool asFirst);
  // Drops every hook that belongs to `owner`; one that is running finishes.
  void RemoveAllHandlersOfObject(Component* owner);
  // Runs every hook with the same key, whatever the ones before did to it.
  void runKeyDownHooks(Component* sender, std::uint16_t& key, ShiftState shift);

  // Whether `window` is kept from acting by a modal window or box over it:
  // while one is open, other windows take no commands and close requests.
  bool blocked(GtkWindow* window) const;

  // Called by a window whose close request was granted.
  void formClosed(Form* form);
  // Destroys every window, the last created first, and forgets the main window.
  void destroyForms();
  // The icon's images, smallest first, once they have gone onto the windows;
  // null before.
  GList* icons() const { return icons_; }
  // Gives the realised `window` the icon's old-style pixmap, the one window
  // managers that read only the WM hints show, once the icon has gone onto
  // the windows; GTK's own is drawn from the largest size.
  void giveOldStyleIcon(GtkWindow* window) const;

 private:
  template <class T>
  static T* construct(T*& ref);
  void adopt(Form* form);
  // Puts `form` in the place of `old`, which it destroys.
  void replace(Form* old, Form* form);
  static gboolean onFirstFrame(GSignalInvocationHint*, guint, const GValue*, gpointer self);
  static gboolean applyIcon(gpointer self);

  std::vector<std::unique_ptr<Form>> forms_;
  Form* mainForm_ = nullptr;
  // The key-down hooks, each a GHook whose func is its owner and whose data
  // is its KeyEvent.
  GHookList hooks_;
  bool terminated_ = false;
  // The paths of the application icon's images in the bundle, one per size.
  std::vector<std::string> iconPaths_;
  GList* icons_ = nullptr;  // the same images, once they have gone onto the windows
  // The old-style icon, once the icon has gone onto the windows.
  OldStyleIcon oldStyleIcon_;
  gulong iconHook_ = 0;
};

// The one application object.
Application& application();

template <class T>
T* Application::construct(T*& ref) {
  // Should construction not complete, the storage is freed and `ref` no longer
  // points at it.
  struct Storage {
    T*& ref;
    void* memory = ::operator new(sizeof(T));
    bool constructed = false;
    ~Storage() {
      if (constructed) return;
      ref = nullptr;
      ::operator delete(memory);
    }
  } storage{ref};
  ref = static_cast<T*>(storage.memory);
  T* form = new (storage.memory) T();
  storage.constructed = true;
  return form;
}

template <class T>
void Application::CreateForm(T*& ref) {
  T* form = construct(ref);
  adopt(form);
  form->DoCreate();
}

template <class T>
void Application::RecreateForm(T*& ref) {
  Form* old = ref;
  T* form = construct(ref);
  replace(old, form);
  form->DoCreate();
}

}  // namespace forms
