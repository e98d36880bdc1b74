#include "forms/timer.h"

#include "forms/form.h"
#include "forms/gtypes.h"

#include <utility>

namespace forms {

Timer::Timer(Form& owner, const char* id) : Component(id), source_(timeSource()) {
  GObject* object = owner.object(id, timerObjectGetType());
  guint interval = 0;
  gboolean enabled = FALSE;
  g_object_get(object, "interval", &interval, "enabled", &enabled, nullptr);
  interval_ = interval;
  enabled_ = enabled;
  owner.registerComponent(*this, object);
}

Timer::~Timer() { disarm(); }

void Timer::SetInterval(std::uint32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  disarm();
  arm();
}

bool Timer::bindEvent(const std::string& signal, const Handler& handler) {
  if (signal != "timer" || !std::holds_alternative<NotifyEvent>(handler)) return false;
  OnTimer = std::get<NotifyEvent>(handler);
  // An enabled clock with a tick handler starts counting as soon as it has one.
  disarm();
  arm();
  return true;
}

void Timer::arm() {
  if (interval_ == 0 || !enabled_ || !OnTimer || pending_ != 0) return;
  pending_ = source_.start(interval_, [this] { tick(); });
}

void Timer::disarm() {
  if (pending_ != 0) source_.cancel(std::exchange(pending_, 0));
}

void Timer::tick() {
  pending_ = 0;
  if (OnTimer) OnTimer(this);
  // Left alone by its handler, the clock counts the same interval again.
  arm();
}

}  // namespace forms
