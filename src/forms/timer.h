#pragma once
// The clock component: ticks every Interval milliseconds while Interval is not 0.
#include <cstdint>

#include "forms/component.h"
#include "forms/timesource.h"

namespace forms {

class Form;

class Timer final : public Component {
 public:
  // Wraps the description's clock object `id` of `owner`; interval and enabled
  // state come from the description.
  Timer(Form& owner, const char* id);
  ~Timer() override;

  std::uint32_t Interval() const { return interval_; }
  // Setting the interval it already has leaves the countdown alone. Any other
  // value cancels the pending countdown, and a value other than 0 starts a new
  // one of the full interval from now.
  void SetInterval(std::uint32_t ms);
  bool Enabled() const { return enabled_; }
  // Whether a countdown is pending right now.
  bool counting() const { return pending_ != 0; }

  // Called on every tick. A description binds it as the clock's "timer" event,
  // which is ours, not GTK's (see the table of events beside Form::bindEvent).
  NotifyEvent OnTimer;

  bool bindEvent(const std::string& signal, const Handler& handler) override;

 private:
  void arm();
  void disarm();
  void tick();

  TimeSource& source_;
  std::uint32_t interval_ = 1000;
  bool enabled_ = true;
  TimeSource::Id pending_ = 0;
};

}  // namespace forms
