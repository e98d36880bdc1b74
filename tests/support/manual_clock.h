#pragma once
// A time source for tests: time stands still until the test moves it on, and
// then jumps from one due time to the next, so every countdown fires at its
// own "now", in order.
//
// The clock checks its own use. It is the clocks' time source for as long as
// it lives, so a window built while it lives cannot run on GLib's time by
// mistake; when it goes, GLib's time comes back, and a countdown still pending
// on it (a clock that outlives its time source) fails the running test.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "forms/timesource.h"

namespace testing_support {

class ManualClock final : public forms::TimeSource {
 public:
  ManualClock() : previous_(&forms::timeSource()) { forms::setTimeSource(this); }
  ~ManualClock() override {
    for (const auto& [due, callback] : pending_)
      ADD_FAILURE() << "the manual clock went with a countdown still pending on it, due at " << due.first
                    << " ms: a clock built on it outlives it";
    forms::setTimeSource(previous_);
  }
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  Id start(std::uint32_t ms, std::function<void()> due) override {
    const Id id = ++lastId_;
    pending_.emplace(std::make_pair(now_ + ms, id), std::move(due));
    return id;
  }

  void cancel(Id id) override {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->first.second == id) {
        pending_.erase(it);
        return;
      }
    }
  }

  // Milliseconds since the clock was made.
  std::uint64_t now() const { return now_; }
  // Moves time on by `ms`, firing every countdown that runs out on the way.
  void advance(std::uint64_t ms) {
    const std::uint64_t target = now_ + ms;
    while (!pending_.empty() && pending_.begin()->first.first <= target) fireFirst();
    now_ = target;
  }
  // Jumps to the next due time and fires what is due then; false when nothing is pending.
  bool advanceToNext() {
    if (pending_.empty()) return false;
    fireFirst();
    return true;
  }
  // When the next countdown runs out, if one is pending.
  std::optional<std::uint64_t> nextDue() const {
    if (pending_.empty()) return std::nullopt;
    return pending_.begin()->first.first;
  }
  std::size_t pendingCount() const { return pending_.size(); }

 private:
  void fireFirst() {
    auto it = pending_.begin();
    now_ = it->first.first;
    auto due = std::move(it->second);
    pending_.erase(it);
    due();
  }

  // The time source before this clock, given back when it goes: GLib's, unless
  // clocks are nested.
  forms::TimeSource* previous_;
  std::uint64_t now_ = 0;
  Id lastId_ = 0;
  // Keyed by (due time, id): countdowns due at the same time fire in the order they were started.
  std::map<std::pair<std::uint64_t, Id>, std::function<void()>> pending_;
};

}  // namespace testing_support
