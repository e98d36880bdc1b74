#include "forms/timesource.h"

#include <glib.h>

#include <unordered_set>

namespace forms {

namespace {

struct Pending {
  guint id = 0;
  std::function<void()> due;
};

std::unordered_set<guint>& live() {
  static std::unordered_set<guint> ids;
  return ids;
}

gboolean fire(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // The id leaves the live set as the timeout fires, so that a later cancel()
  // of a spent id never removes a GLib source that has reused the number.
  live().erase(pending->id);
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
  auto* pending = new Pending{0, std::move(due)};
  pending->id = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, fire, pending, release);
  live().insert(pending->id);
  return pending->id;
}

void GLibTimeSource::cancel(Id id) {
  const auto gid = static_cast<guint>(id);
  if (live().erase(gid) > 0) g_source_remove(gid);
}

TimeSource& timeSource() {
  static GLibTimeSource glib;
  return current() ? *current() : glib;
}

void setTimeSource(TimeSource* source) { current() = source; }

}  // namespace forms
