#pragma once
// Small owners for GLib and GTK handles that must be released.
#include <glib-object.h>

#include <utility>

namespace forms {

// Holds one reference to a GObject and drops it when it goes.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller already owns.
  explicit GObjectPtr(T* owned) : p_(owned) {}
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  GObjectPtr(GObjectPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ~GObjectPtr() { reset(); }

  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (p_) g_object_unref(std::exchange(p_, nullptr));
  }

 private:
  T* p_ = nullptr;
};

// A signal handler connected to an object, disconnected when the holder goes,
// unless the object went first or was destroyed (GTK drops every handler of a
// destroyed widget, even while references still keep it).
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, const char* signal, GCallback callback, gpointer data) {
    connect(instance, signal, callback, data);
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() { disconnect(); }

  // Connects `callback`, dropping the connection held before.
  void connect(gpointer instance, const char* signal, GCallback callback, gpointer data) {
    hold(instance, g_signal_connect(instance, signal, callback, data));
  }
  // The same for a handler whose data is the object `object`, which may go
  // first: the handler then goes with it (g_signal_connect_object).
  void connectObject(gpointer instance, const char* signal, GCallback callback, gpointer object) {
    hold(instance, g_signal_connect_object(instance, signal, callback, object, GConnectFlags(0)));
  }

  void disconnect() {
    if (instance_) {
      if (g_signal_handler_is_connected(instance_, id_)) g_signal_handler_disconnect(instance_, id_);
      g_object_remove_weak_pointer(instance_, reinterpret_cast<gpointer*>(&instance_));
      instance_ = nullptr;
    }
  }

 private:
  void hold(gpointer instance, gulong id) {
    disconnect();
    instance_ = G_OBJECT(instance);
    id_ = id;
    g_object_add_weak_pointer(instance_, reinterpret_cast<gpointer*>(&instance_));
  }

  GObject* instance_ = nullptr;
  gulong id_ = 0;
};

}  // namespace forms
