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
  std::deque<AtkObject*>* notifications;  // a status bar's, the newest last; null for a notification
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

gint noticeGetNChildren(AtkObject* object) {
  const auto* list = asNotice(object)->notifications;
  return list ? static_cast<gint>(list->size()) : 0;
}

AtkObject* noticeRefChild(AtkObject* object, gint index) {
  const auto* list = asNotice(object)->notifications;
  if (!list || index < 0 || static_cast<std::size_t>(index) >= list->size()) return nullptr;
  return ATK_OBJECT(g_object_ref((*list)[static_cast<std::size_t>(index)]));
}

gint noticeGetIndexInParent(AtkObject* object) {
  AtkObject* parent = atk_object_get_parent(object);
  if (!parent || !G_TYPE_CHECK_INSTANCE_TYPE(parent, noticeType()) || !asNotice(parent)->notifications) return -1;
  const auto& list = *asNotice(parent)->notifications;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == object) return static_cast<gint>(i);
  return -1;
}

void noticeClassInit(gpointer klass, gpointer) {
  noticeParentClass = g_type_class_peek_parent(klass);
  auto* atk_class = ATK_OBJECT_CLASS(klass);
  atk_class->ref_state_set = noticeRefStateSet;
  atk_class->get_n_children = noticeGetNChildren;
  atk_class->ref_child = noticeRefChild;
  atk_class->get_index_in_parent = noticeGetIndexInParent;
}

GType noticeType() {
  static const GType type =
      g_type_register_static_simple(ATK_TYPE_OBJECT, g_intern_static_string("BrondaviNotice"), sizeof(NoticeClass),
                                    noticeClassInit, sizeof(Notice), nullptr, GTypeFlags(0));
  return type;
}

AtkObject* newNotice(AtkRole role, AtkObject* parent, const std::string& name) {
  AtkObject* object = ATK_OBJECT(g_object_new(noticeType(), nullptr));
  atk_object_set_role(object, role);
  atk_object_set_name(object, name.c_str());
  atk_object_set_parent(object, parent);
  return object;
}

// A screen reader reads a notification's text when it comes to the event,
// which may be a moment after the next message; every message is therefore
// an object of its own, and the last few are kept for it to read.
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
    AtkObject* bar = newNotice(ATK_ROLE_STATUSBAR, windowAccessible, "");
    asNotice(bar)->showing = TRUE;
    asNotice(bar)->notifications = new std::deque<AtkObject*>;
    it = bars.emplace(window, bar).first;
    g_object_weak_ref(G_OBJECT(window), dropStatusBar, nullptr);
  }
  return it->second;
}

}  // namespace

void announce(GtkWidget* widget, const std::string& text) {
  g_return_if_fail(GTK_IS_WIDGET(widget));
  if (text.empty() || !gtk_widget_get_mapped(widget)) return;
  GtkWidget* window = gtk_widget_get_toplevel(widget);
  if (!gtk_widget_is_toplevel(window)) return;
  // Without an accessibility module a widget's accessible object is a
  // stand-in that nobody reads.
  AtkObject* windowAccessible = gtk_widget_get_accessible(window);
  if (!GTK_IS_ACCESSIBLE(windowAccessible)) return;
  AtkObject* bar = statusBarOf(window, windowAccessible);
  auto& list = *asNotice(bar)->notifications;
  // A screen reader speaks a notification as it appears; the last one is
  // hidden first, so that only one shows at a time.
  if (!list.empty() && asNotice(list.back())->showing) {
    asNotice(list.back())->showing = FALSE;
    atk_object_notify_state_change(list.back(), ATK_STATE_SHOWING, FALSE);
  }
  if (list.size() == kKept) {
    AtkObject* oldest = list.front();
    list.pop_front();
    g_signal_emit_by_name(bar, "children-changed::remove", 0u, oldest);
    dropNotice(oldest);
  }
  AtkObject* notification = newNotice(ATK_ROLE_NOTIFICATION, bar, text);
  list.push_back(notification);
  g_signal_emit_by_name(bar, "children-changed::add", static_cast<guint>(list.size() - 1), notification);
  asNotice(notification)->showing = TRUE;
  atk_object_notify_state_change(notification, ATK_STATE_SHOWING, TRUE);
}

std::string accessibleLabelOf(GtkWidget* widget) {
  g_return_val_if_fail(GTK_IS_WIDGET(widget), "");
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
