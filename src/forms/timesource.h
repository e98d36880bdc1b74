#pragma once
// Where clocks get their time from: GLib's main loop in the program, a manual
// clock in tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>

namespace forms {

// Runs one-shot countdowns. Everything happens on the GUI thread.
class TimeSource {
 public:
  using Id = std::uint64_t;
  virtual ~TimeSource() = default;
  // Calls `due` once, `ms` milliseconds from now, from the event loop.
  // Returns an id for cancel(); ids are never 0.
  virtual Id start(std::uint32_t ms, std::function<void()> due) = 0;
  // Forgets a countdown that has not run out yet; an id that has run out or
  // was cancelled before is ignored.
  virtual void cancel(Id id) = 0;
};

// Countdowns as GLib timeouts on the monotonic clock; they fire in any main
// loop that runs the default context, nested loops of modal windows included.
class GLibTimeSource final : public TimeSource {
 public:
  ~GLibTimeSource() override;
  Id start(std::uint32_t ms, std::function<void()> due) override;
  void cancel(Id id) override;

 private:
  // The GLib sources of the countdowns that have not run out yet.
  std::unordered_set<unsigned> live_;
};

// The time source that clocks built from now on take.
TimeSource& timeSource();
// Makes `source` the time source for clocks built from now on; nullptr goes
// back to GLib's. The caller keeps ownership and outlives those clocks.
void setTimeSource(TimeSource* source);

}  // namespace forms
