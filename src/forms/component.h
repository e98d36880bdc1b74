#pragma once
// The base of every window and component, and the event types that handlers take.
//
// Names. The component vocabulary, what a window's code says to its windows and
// components as the game is designed (Caption, SetInterval, CreateForm,
// AddOnKeyDownBeforeHandler, OnTimer, ShowMessage), is in PascalCase: a
// property X reads as X() and is set with SetX(), an event is OnX. Our own
// plumbing, what binds the descriptions, drives GTK or lets tests look inside
// (bindEvent, registerComponent, widget(), paintCount(), counting()), is in
// camelCase, and so are the game's own helpers around its handlers. Types are
// PascalCase, our constants kName; the game's names (TForm1, Inizializza, MAX)
// stand as they are. The one application object is application(), as its
// class has the name Application.
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace forms {

// Modifier keys held during a key press.
enum ShiftFlag : unsigned {
  ssShift = 1u << 0,
  ssCtrl = 1u << 1,
  ssAlt = 1u << 2,
  ssAltGr = 1u << 3,
  ssSuper = 1u << 4,
};
using ShiftState = unsigned;

class Component;

using NotifyEvent = std::function<void(Component* sender)>;
using KeyEvent = std::function<void(Component* sender, std::uint16_t& key, ShiftState shift)>;
using CloseQueryEvent = std::function<void(Component* sender, bool& canClose)>;
// A handler as a window description names it, before it is bound to an event.
using Handler = std::variant<NotifyEvent, KeyEvent, CloseQueryEvent>;

// Reports a programming error found while a window is built (a bad description,
// a missing resource) and ends the program; it does not return.
[[noreturn]] void startupError(const std::string& message);
// Replaces what startupError does; tests use it to see the message. The handler
// must not return (it may throw). Returns the handler it replaces.
using StartupErrorHandler = std::function<void(const std::string&)>;
StartupErrorHandler setStartupErrorHandler(StartupErrorHandler handler);

// Something with a name that events can be bound to.
class Component {
 public:
  explicit Component(std::string name) : name_(std::move(name)) {}
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  const std::string& Name() const { return name_; }

  // Binds `handler` to this component's event `signal`. Returns false when the
  // component has no such event or the handler does not fit it.
  virtual bool bindEvent(const std::string& signal, const Handler& handler);
  // Runs the component's own key-down handler, if it has one.
  virtual void keyDown(std::uint16_t& key, ShiftState shift);
  // Its window is about to go on the screen, its show handler has run: the
  // component settles what depends on what that handler set up.
  virtual void beforeShow() {}

 private:
  std::string name_;
};

}  // namespace forms
