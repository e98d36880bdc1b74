#include "forms/timesource.h"

#include <glib.h>

namespace forms {

namespace {

struct Pending {
  std::unordered_set<guint>* live;  // the ids of the source's countdowns still to run
  guint id = 0;
  std::function<void()> due;
};

gboolean fire(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // The id leaves the live set as the timeout fires: GLib hands a removed
  // source's number out again, and a later cancel() of the spent id must not
  // remove the source that has it now.
  pending->live->erase(pending->id);
  // Copied out first: the callback may cancel or start other countdowns.
  auto due = pending->due;
  due();
  return G_SOURCE_REMOVE;
}

void release(gpointer data) { delete static_cast<Pending*>(data); }

TimeSource*& current() {
  static TimeSource* source = nullptr;
  return source;
}

}  // namespace

GLibTimeSource::~GLibTimeSource() = default;

TimeSource::Id GLibTimeSource::start(std::uint32_t ms, std::function<void()> due) {
  auto* pending = new Pending{&live_, 0, std::move(due)};
  pending->id = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, fire, pending, release);
  live_.insert(pending->id);
  return pending->id;
}

void GLibTimeSource::cancel(Id id) {
  const auto gid = static_cast<guint>(id);
  if (live_.erase(gid) > 0) g_source_remove(gid);
}

TimeSource& timeSource() {
  static GLibTimeSource glib;
  return current() ? *current() : glib;
}

void setTimeSource(TimeSource* source) { current() = source; }

}  // namespace forms
