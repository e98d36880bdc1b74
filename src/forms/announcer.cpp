#include "forms/announcer.h"

#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>

namespace forms {

namespace {

// A status bar or one of its notifications: an accessible object with no
// widget of its own.
struct Notice {
  AtkObject parent;
  gboolean showing;
  std::deque<AtkObject*>* notifications;  // a status bar's last few, the newest last; null for a notification
  AtkObject* bar;  // a notification's status bar, which outlives it
  gchar* text;     // a notification's text, fixed when it is made
};
struct NoticeClass {
  AtkObjectClass parent_class;
};

gpointer noticeParentClass = nullptr;
GType noticeType();

Notice* asNotice(gpointer object) { return G_TYPE_CHECK_INSTANCE_CAST(object, noticeType(), Notice); }

AtkStateSet* noticeRefStateSet(AtkObject* object) {
  AtkStateSet* set = ATK_OBJECT_CLASS(noticeParentClass)->ref_state_set(object);
  atk_state_set_add_state(set, ATK_STATE_VISIBLE);
  if (asNotice(object)->showing) atk_state_set_add_state(set, ATK_STATE_SHOWING);
  return set;
}

// A notification's name and parent are fixed when it is made and are read
// from it rather than set, since setting them would tell listeners of two
// more changes for every message.
const gchar* noticeGetName(AtkObject* object) {
  const Notice* notice = asNotice(object);
  return notice->text ? notice->text : ATK_OBJECT_CLASS(noticeParentClass)->get_name(object);
}

AtkObject* noticeGetParent(AtkObject* object) {
  const Notice* notice = asNotice(object);
  return notice->bar ? notice->bar : ATK_OBJECT_CLASS(noticeParentClass)->get_parent(object);
}

void noticeFinalize(GObject* object) {
  g_free(asNotice(object)->text);
  G_OBJECT_CLASS(noticeParentClass)->finalize(object);
}

void noticeClassInit(gpointer klass, gpointer) {
  noticeParentClass = g_type_class_peek_parent(klass);
  G_OBJECT_CLASS(klass)->finalize = noticeFinalize;
  auto* atk_class = ATK_OBJECT_CLASS(klass);
  atk_class->ref_state_set = noticeRefStateSet;
  atk_class->get_name = noticeGetName;
  atk_class->get_parent = noticeGetParent;
}

GType noticeType() {
  static const GType type =
      g_type_register_static_simple(ATK_TYPE_OBJECT, g_intern_static_string("BrondaviNotice"), sizeof(NoticeClass),
                                    noticeClassInit, sizeof(Notice), nullptr, GTypeFlags(0));
  return type;
}

AtkObject* newStatusBar(AtkObject* window) {
  AtkObject* object = ATK_OBJECT(g_object_new(noticeType(), nullptr));
  atk_object_set_role(object, ATK_ROLE_STATUSBAR);
  atk_object_set_parent(object, window);
  asNotice(object)->showing = TRUE;
  asNotice(object)->notifications = new std::deque<AtkObject*>;
  return object;
}

AtkObject* newNotification(AtkObject* bar, const std::string& text) {
  AtkObject* object = ATK_OBJECT(g_object_new(noticeType(), nullptr));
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

// The status bar of each window that has spoken, by the window.
std::unordered_map<GtkWidget*, AtkObject*>& statusBars() {
  static std::unordered_map<GtkWidget*, AtkObject*> map;
  return map;
}

void dropStatusBar(gpointer, GObject* window) {
  auto& bars = statusBars();
  const auto it = bars.find(reinterpret_cast<GtkWidget*>(window));
  if (it == bars.end()) return;
  AtkObject* bar = it->second;
  bars.erase(it);
  std::unique_ptr<std::deque<AtkObject*>> list(std::exchange(asNotice(bar)->notifications, nullptr));
  for (AtkObject* notification : *list) dropNotice(notification);
  dropNotice(bar);
}

// The status bar of `window`, made on its first message. Its parent is the
// window's accessible object, which is gail's and lists only the objects of
// its widgets, so the bar is not among the window's children: it is met
// through the events of its notifications.
AtkObject* statusBarOf(GtkWidget* window, AtkObject* windowAccessible) {
  auto& bars = statusBars();
  auto it = bars.find(window);
  if (it == bars.end()) {
    it = bars.emplace(window, newStatusBar(windowAccessible)).first;
    g_object_weak_ref(G_OBJECT(window), dropStatusBar, nullptr);
  }
  return it->second;
}

}  // namespace

bool accessibilityOn() {
  AtkObjectFactory* factory = atk_registry_get_factory(atk_get_default_registry(), GTK_TYPE_WIDGET);
  return factory && !ATK_IS_NO_OP_OBJECT_FACTORY(factory);
}

void announce(GtkWidget* widget, const std::string& text) {
  g_return_if_fail(GTK_IS_WIDGET(widget));
  if (text.empty() || !gtk_widget_get_mapped(widget) || !accessibilityOn()) return;
  GtkWidget* window = gtk_widget_get_toplevel(widget);
  if (!gtk_widget_is_toplevel(window)) return;
  // Without an accessibility module a widget's accessible object is a
  // stand-in that nobody reads.
  AtkObject* windowAccessible = gtk_widget_get_accessible(window);
  if (!GTK_IS_ACCESSIBLE(windowAccessible)) return;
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
