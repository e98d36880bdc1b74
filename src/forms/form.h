#pragma once
// The window base: a toplevel built from its window description, whose
// handlers are bound by the names the description gives.
#include <gtk/gtk.h>

#include <map>
#include <string>
#include <utility>

#include "forms/component.h"
#include "forms/gobject_ptr.h"

namespace forms {

// What a modal showing ended with: NotShown when the window was on the screen
// already, or destroyed; Cancel when it was shown and has gone, however it
// went (its close button, Close(), hidden or destroyed by another program).
enum class ModalResult { NotShown, Cancel };

class Form : public Component {
 public:
  // Builds the window `name` (the toplevel's id) from the description `ui`.
  // A description that does not load, or lacks the toplevel, is a start-up error.
  Form(const std::string& name, const std::string& ui);
  ~Form() override;

  std::string Caption() const;
  void SetCaption(const std::string& caption);

  // Runs OnShow, then puts the window on the screen; a shown window stays as it is.
  void Show();
  // Shows the window modally and returns, with how the showing ended, once
  // the window has gone from the screen.
  ModalResult ShowModal();
  // The close request: OnCloseQuery decides; a granted request hides the window,
  // ends a modal showing, and ends the program for the main window.
  void Close();
  bool Visible() const;
  // Whether the toplevel has been destroyed, say by another program; such a
  // window is dead for good, and its owner builds a new one if it needs one.
  bool Destroyed() const { return destroyed_; }

  GtkWindow* window() const { return window_; }
  GtkBuilder* builder() const { return builder_.get(); }

  // The description's object `id`, which must be a `type`; anything else is a
  // start-up error naming the id.
  GObject* object(const char* id, GType type) const;
  // Makes `component` the one that the description's `object` stands for; it
  // is kept on the object.
  void registerComponent(Component& component, GObject* object);

  // The events a window description may bind, as <signal name="EVENT"
  // handler="NAME"/> on the object named. Only "activate" is a GTK signal;
  // the others are this layer's own, whatever GTK's signals of the same name do.
  //
  //   event            object      fired by, and when
  //   create           window      Application::CreateForm, once, when the window and its
  //                                components are fully built (OnCreate)
  //   show             window      Form::Show, before the window is mapped, so that its first
  //                                frame shows what the handler did; gtk_widget_show does not
  //                                run it (OnShow)
  //   key-press-event  window      a key press in the window, after the application-wide
  //                                key-down hooks, unless one of them set the key to 0 or a
  //                                component of the window has the focus; the handler itself
  //                                is never connected to GTK's signal (OnKeyDown)
  //   close-query      window      Form::Close, which the close button, the window manager's
  //                                close and the menu's commands all come to; the handler may
  //                                refuse (OnCloseQuery)
  //   activate         menu item   GTK's "activate" of the item (a click or its key), or
  //                                MenuItem::Click (OnClick)
  //   timer            clock       Timer, every Interval milliseconds while Interval is not 0
  //                                and the clock is enabled (OnTimer)
  //
  // The handler of "key-press-event" takes the key; that of "close-query"
  // takes the verdict; the others take only the sender.
  bool bindEvent(const std::string& signal, const Handler& handler) override;
  void keyDown(std::uint16_t& key, ShiftState shift) override;

  // Runs OnCreate; the application calls it once the window is fully built.
  void DoCreate();

  NotifyEvent OnCreate;
  NotifyEvent OnShow;
  KeyEvent OnKeyDown;
  CloseQueryEvent OnCloseQuery;

 protected:
  using HandlerTable = std::map<std::string, Handler>;
  // Binds every handler that the description names to its event. A name that
  // `table` lacks, or an event that the object does not have, is a start-up error.
  void bindHandlers(const HandlerTable& table);

  template <class T>
  Handler handler(void (T::*method)(Component*)) {
    T* self = static_cast<T*>(this);
    return NotifyEvent([self, method](Component* sender) { (self->*method)(sender); });
  }
  template <class T>
  Handler handler(void (T::*method)(Component*, std::uint16_t&, ShiftState)) {
    T* self = static_cast<T*>(this);
    return KeyEvent([self, method](Component* sender, std::uint16_t& key, ShiftState shift) {
      (self->*method)(sender, key, shift);
    });
  }
  template <class T>
  Handler handler(void (T::*method)(Component*, bool&)) {
    T* self = static_cast<T*>(this);
    return CloseQueryEvent([self, method](Component* sender, bool& canClose) {
      (self->*method)(sender, canClose);
    });
  }

 private:
  static gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
  static void onScreenChanged(GdkScreen*, gpointer self);
  // Puts the window at its place before it is shown.
  void place();
  // Moves a shown window, frame and all, by the least that keeps it on its monitor.
  void keepOnScreen();
  static void onRealize(GtkWidget*, gpointer self);
  static void onHide(GtkWidget*, gpointer self);
  static void onDestroy(GtkWidget*, gpointer self);
  Component* keyTarget() const;

  GObjectPtr<GtkBuilder> builder_;
  GtkWindow* window_ = nullptr;
  GMainLoop* modalLoop_ = nullptr;
  bool destroyed_ = false;
  SignalConnection keyPress_;
  SignalConnection deleteEvent_;
  SignalConnection screenSize_;
  SignalConnection monitors_;
  // The place that the description gives, on the screen or, for a window that
  // belongs to another, on that window's monitor; -1 when it gives none.
  gint left_ = -1;
  gint top_ = -1;
  SignalConnection realize_;
  SignalConnection hide_;
  SignalConnection destroy_;
};

// The id a window description gave `object`, or "?" for an object it did not name.
std::string descriptionId(GObject* object);

}  // namespace forms
