#include "forms/announcer.h"

#include <gio/gio.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <set>
#include <utility>

namespace forms {

namespace {

// A status bar or one of its notifications: an accessible object with no
// widget of its own.
struct FormsNotice {
  AtkObject parent;
  gboolean showing;
  std::deque<AtkObject*>* notifications;  // a status bar's last few, the newest last; null for a notification
  AtkObject* bar;  // a notification's status bar, which outlives it
  gchar* text;     // a notification's text, fixed when it is made
};
struct FormsNoticeClass {
  AtkObjectClass parent_class;
};

G_DEFINE_TYPE(FormsNotice, forms_notice, ATK_TYPE_OBJECT)

FormsNotice* asNotice(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, forms_notice_get_type(), FormsNotice);
}

AtkStateSet* noticeRefStateSet(AtkObject* object) {
  AtkStateSet* set = ATK_OBJECT_CLASS(forms_notice_parent_class)->ref_state_set(object);
  atk_state_set_add_state(set, ATK_STATE_VISIBLE);
  if (asNotice(object)->showing) atk_state_set_add_state(set, ATK_STATE_SHOWING);
  return set;
}

// A notification's name and parent are fixed when it is made and are read
// from it rather than set, since setting them would tell listeners of two
// more changes for every message.
const gchar* noticeGetName(AtkObject* object) {
  const FormsNotice* notice = asNotice(object);
  return notice->text ? notice->text : ATK_OBJECT_CLASS(forms_notice_parent_class)->get_name(object);
}

AtkObject* noticeGetParent(AtkObject* object) {
  const FormsNotice* notice = asNotice(object);
  return notice->bar ? notice->bar : ATK_OBJECT_CLASS(forms_notice_parent_class)->get_parent(object);
}

void noticeFinalize(GObject* object) {
  g_free(asNotice(object)->text);
  G_OBJECT_CLASS(forms_notice_parent_class)->finalize(object);
}

void forms_notice_class_init(FormsNoticeClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = noticeFinalize;
  auto* atk_class = ATK_OBJECT_CLASS(klass);
  atk_class->ref_state_set = noticeRefStateSet;
  atk_class->get_name = noticeGetName;
  atk_class->get_parent = noticeGetParent;
}

void forms_notice_init(FormsNotice*) {}

AtkObject* newStatusBar(AtkObject* window) {
  AtkObject* object = ATK_OBJECT(g_object_new(forms_notice_get_type(), nullptr));
  atk_object_set_role(object, ATK_ROLE_STATUSBAR);
  atk_object_set_parent(object, window);
  asNotice(object)->showing = TRUE;
  asNotice(object)->notifications = new std::deque<AtkObject*>;
  return object;
}

AtkObject* newNotification(AtkObject* bar, const std::string& text) {
  AtkObject* object = ATK_OBJECT(g_object_new(forms_notice_get_type(), nullptr));
  // Set before anyone can listen to the object: no change to tell of.
  object->role = ATK_ROLE_NOTIFICATION;
  asNotice(object)->bar = bar;
  asNotice(object)->text = g_strdup(text.c_str());
  return object;
}

// A screen reader reads a notification's text when it comes to the event,
// which may be a moment after the next message; every message is therefore
// an object of its own, and the last few are kept for it to read. Like the
// bar in its window, they are not listed among the bar's children: each
// message is one event and no more, so that a screen reader that is busy
// with a fast game has as little as possible to get through.
constexpr std::size_t kKept = 8;

void dropNotice(AtkObject* object) {
  asNotice(object)->showing = FALSE;
  atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
  g_object_unref(object);
}

// The status bar of a window that has spoken lives on the window, under this key.
GQuark statusBarKey() {
  static const GQuark key = g_quark_from_static_string("forms-status-bar");
  return key;
}

void dropStatusBar(gpointer data, GObject* window) {
  auto* bar = static_cast<AtkObject*>(data);
  g_object_set_qdata(window, statusBarKey(), nullptr);
  std::unique_ptr<std::deque<AtkObject*>> list(std::exchange(asNotice(bar)->notifications, nullptr));
  for (AtkObject* notification : *list) dropNotice(notification);
  dropNotice(bar);
}

// The status bar of `window`, made on its first message and dropped as the
// window goes. Its parent is the window's accessible object, which is gail's
// and lists only the objects of its widgets, so the bar is not among the
// window's children: it is met through the events of its notifications.
AtkObject* statusBarOf(GtkWidget* window, AtkObject* windowAccessible) {
  auto* bar = static_cast<AtkObject*>(g_object_get_qdata(G_OBJECT(window), statusBarKey()));
  if (!bar) {
    bar = newStatusBar(windowAccessible);
    g_object_set_qdata(G_OBJECT(window), statusBarKey(), bar);
    g_object_weak_ref(G_OBJECT(window), dropStatusBar, bar);
  }
  return bar;
}

// --- who listens to announcements ----------------------------------------------

// A screen reader that listens to ATK's announcements (Orca 46 and later) says
// their text alone; one that does not (Orca 43 on Debian 12) hears nothing of
// them, and says a status bar's notification without its role instead, which a
// newer Orca reads out as "notification" before every message. ATK has the
// signal either way, so the choice is made by what the screen readers on the
// accessibility bus have asked to hear: the bus's registry keeps the events
// that each of its clients listens to and tells of every change.
class AnnouncementListeners {
 public:
  static AnnouncementListeners& instance() {
    static AnnouncementListeners listeners;
    return listeners;
  }

  bool any() {
    if (!asked_) ask();
    return !clients_.empty();
  }

 private:
  static constexpr const char* kRegistry = "org.a11y.atspi.Registry";
  static constexpr const char* kPath = "/org/a11y/atspi/registry";

  // "object:announcement", as a client names it or as the registry spells it
  // ("Object:Announcement:").
  static bool isAnnouncement(const gchar* event) {
    std::string plain;
    for (const gchar* c = event; c && *c; ++c)
      if (*c != '-') plain += static_cast<char>(g_ascii_tolower(*c));
    while (!plain.empty() && plain.back() == ':') plain.pop_back();
    return plain == "object:announcement";
  }

  // The accessibility bus is found as the toolkit's bridge finds it.
  static std::string busAddress() {
    if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address && *address) return address;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session) return "";
    GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
    g_object_unref(session);
    if (!reply) return "";
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    std::string result = address ? address : "";
    g_variant_unref(reply);
    return result;
  }

  static void onChange(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                       GVariant* parameters, gpointer data) {
    auto* self = static_cast<AnnouncementListeners*>(data);
    // (bus name, event), and from AT-SPI 2.48 on the event's properties.
    if (g_variant_n_children(parameters) < 2) return;
    const gchar* client = nullptr;
    const gchar* event = nullptr;
    g_variant_get_child(parameters, 0, "&s", &client);
    g_variant_get_child(parameters, 1, "&s", &event);
    if (!isAnnouncement(event)) return;
    if (g_strcmp0(signal, "EventListenerRegistered") == 0) {
      self->clients_.insert(client);
    } else if (const auto it = self->clients_.find(client); it != self->clients_.end()) {
      self->clients_.erase(it);
    }
  }

  // Asked once, on the first message: from then on the registry's signals
  // keep the answer current.
  void ask() {
    asked_ = true;
    const std::string address = busAddress();
    if (address.empty()) return;
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!bus_) return;
    for (const char* signal : {"EventListenerRegistered", "EventListenerDeregistered"})
      g_dbus_connection_signal_subscribe(bus_, kRegistry, kRegistry, signal, kPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, onChange, this, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(bus_, kRegistry, kPath, kRegistry, "GetRegisteredEvents", nullptr,
                                                  G_VARIANT_TYPE("(a(ss))"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
                                                  nullptr);
    if (!reply) return;
    GVariantIter* events = nullptr;
    g_variant_get(reply, "(a(ss))", &events);
    const gchar* client = nullptr;
    const gchar* event = nullptr;
    while (g_variant_iter_next(events, "(&s&s)", &client, &event))
      if (isAnnouncement(event)) clients_.insert(client);
    g_variant_iter_free(events);
    g_variant_unref(reply);
  }

  bool asked_ = false;
  GDBusConnection* bus_ = nullptr;  // kept for the process's life, as the bridge keeps its own
  std::multiset<std::string> clients_;  // once for each of their registrations
};

}  // namespace

bool announcementsHeard() {
  return g_signal_lookup("announcement", ATK_TYPE_OBJECT) != 0 && AnnouncementListeners::instance().any();
}

void announce(GtkWidget* widget, const std::string& text, Politeness politeness) {
  g_return_if_fail(GTK_IS_WIDGET(widget));
  if (text.empty() || !gtk_widget_get_mapped(widget) || !accessibilityOn()) return;
  GtkWidget* window = gtk_widget_get_toplevel(widget);
  if (!gtk_widget_is_toplevel(window)) return;
  // Without an accessibility module a widget's accessible object is a
  // stand-in that nobody reads.
  AtkObject* windowAccessible = gtk_widget_get_accessible(window);
  if (!GTK_IS_ACCESSIBLE(windowAccessible)) return;
  if (announcementsHeard()) {
    // Told by the window itself, which a screen reader always hears out. ATK
    // 2.50 and later tell an announcement's politeness through its
    // "notification" signal: a screen reader that sorts its events takes one
    // of no politeness (ATK_LIVE_NONE, 0) in the order it came. The older
    // "announcement" is polite.
    if (politeness == Politeness::inTurn && g_signal_lookup("notification", ATK_TYPE_OBJECT))
      g_signal_emit_by_name(windowAccessible, "notification", text.c_str(), 0);
    else
      g_signal_emit_by_name(windowAccessible, "announcement", text.c_str());
    return;
  }
  AtkObject* bar = statusBarOf(window, windowAccessible);
  auto& list = *asNotice(bar)->notifications;
  if (list.size() == kKept) {
    dropNotice(list.front());
    list.pop_front();
  }
  AtkObject* notification = newNotification(bar, text);
  list.push_back(notification);
  // A screen reader speaks a notification as it appears.
  asNotice(notification)->showing = TRUE;
  atk_object_notify_state_change(notification, ATK_STATE_SHOWING, TRUE);
}

std::string accessibleLabelOf(GtkWidget* widget) {
  g_return_val_if_fail(GTK_IS_WIDGET(widget), "");
  if (!accessibilityOn()) return "";
  AtkRelationSet* relations = atk_object_ref_relation_set(gtk_widget_get_accessible(widget));
  if (!relations) return "";
  std::string text;
  if (AtkRelation* relation = atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABELLED_BY)) {
    GPtrArray* targets = atk_relation_get_target(relation);
    for (guint i = 0; targets && i < targets->len; ++i) {
      const gchar* name = atk_object_get_name(ATK_OBJECT(g_ptr_array_index(targets, i)));
      if (!name || !*name) continue;
      if (!text.empty()) text += ' ';
      text += name;
    }
  }
  g_object_unref(relations);
  return text;
}

std::string labelled(GtkWidget* widget, const std::string& value) {
  const std::string label = accessibleLabelOf(widget);
  return label.empty() ? value : label + " " + value;
}

}  // namespace forms
