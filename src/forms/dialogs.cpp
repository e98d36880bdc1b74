#include "forms/dialogs.h"

#include <gtk/gtk.h>

#include "forms/announcer.h"
#include "forms/application.h"
#include "forms/desktop.h"
#include "forms/gobject_ptr.h"
#include "forms/widgets.h"

namespace forms {

namespace {

void onDestroy(GtkWidget*, gpointer destroyed) { *static_cast<bool*>(destroyed) = true; }

// A box's text, announced once the box has the keyboard.
struct Spoken {
  GtkWidget* box;
  const std::string& text;
  guint idle = 0;
  bool said = false;
};

gboolean sayText(gpointer data) {
  auto* spoken = static_cast<Spoken*>(data);
  spoken->idle = 0;
  if (!spoken->said && gtk_window_is_active(GTK_WINDOW(spoken->box))) {
    spoken->said = true;
    announce(spoken->box, spoken->text);
  }
  return G_SOURCE_REMOVE;
}

// The announcement waits until the box's activation has gone out, so that a
// screen reader says it after the box itself, which it presents as it gets
// the keyboard (and which would cut an announcement made before).
void onActiveChanged(GObject* box, GParamSpec*, gpointer data) {
  auto* spoken = static_cast<Spoken*>(data);
  if (!spoken->said && !spoken->idle && gtk_window_is_active(GTK_WINDOW(box))) spoken->idle = g_idle_add(sayText, spoken);
}

// Tells assistive technologies that the box's labels hold its text, its
// description, so that a screen reader that announces the text does not read
// them out as loose text of the box as well.
void markTextLabels(GtkWidget* dialog) {
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  AtkObject* box = gtk_widget_get_accessible(dialog);
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* child = children; child; child = child->next)
    if (GTK_IS_LABEL(child->data))
      atk_object_add_relationship(gtk_widget_get_accessible(GTK_WIDGET(child->data)), ATK_RELATION_DESCRIPTION_FOR,
                                  box);
  g_list_free(children);
}

// Centres `box` on the shown window `parent`, whole on that window's monitor.
// GTK's own centring keeps a box on the monitor that GDK finds the window on,
// which on a screen whose heads only Xinerama tells of is always the first.
void centreOn(GtkWindow* box, GtkWindow* parent) {
  GtkWidget* owner = GTK_WIDGET(parent);
  GdkWindow* window = gtk_widget_get_window(owner);
  gint x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  const GtkRequisition size = requestedSize(GTK_WIDGET(box));
  GtkAllocation allocation;
  gtk_widget_get_allocation(owner, &allocation);
  GdkRectangle area{x + (allocation.width - size.width) / 2, y + (allocation.height - size.height) / 2, size.width,
                    size.height};
  area = keptInside(area, monitorOf(window));
  gtk_window_move(box, area.x, area.y);
}

gint run(GtkMessageType type, GtkButtonsType buttons, gint defaultResponse, const std::string& caption,
         const std::string& text) {
  // A box belongs to the main window: the window manager keeps it above that
  // window, and it opens centred on it wherever the window has been moved.
  Form* main = application().MainForm();
  GtkWindow* parent = main && !main->Destroyed() ? main->window() : nullptr;
  // The text goes in as an argument of "%s", never as the format itself.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, buttons, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  // GTK names a message box's accessible object after its kind ("Question");
  // a box with a title is announced by that title, as it is seen.
  if (!caption.empty()) atk_object_set_name(gtk_widget_get_accessible(dialog), caption.c_str());
  // A screen reader reads a box's text from its labels. One that listens to
  // announcements (Orca 46 on) takes only labels of three words or more
  // ("Hai perso!" has two), and skips the description of a window that has
  // just taken the keyboard from another: the box announces its text instead.
  Spoken spoken{dialog, text};
  SignalConnection activation;
  if (accessibilityOn() && announcementsHeard()) {
    markTextLabels(dialog);
    activation.connect(dialog, "notify::is-active", G_CALLBACK(onActiveChanged), &spoken);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultResponse);
  if (parent && gtk_widget_get_mapped(GTK_WIDGET(parent)))
    centreOn(GTK_WINDOW(dialog), parent);
  else
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // Another program may destroy the box while it is open. GTK then ends the run
  // with no response and frees the box, unless a reference of ours keeps it
  // until we are done with it; no response answers No, or dismisses a message.
  const GObjectPtr<GtkWidget> hold(GTK_WIDGET(g_object_ref(dialog)));
  bool destroyed = false;
  const SignalConnection watch(dialog, "destroy", G_CALLBACK(onDestroy), &destroyed);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  if (spoken.idle) g_source_remove(spoken.idle);
  if (!destroyed) gtk_widget_destroy(dialog);
  return response;
}

}  // namespace

void ShowMessage(const std::string& text) {
  run(GTK_MESSAGE_INFO, GTK_BUTTONS_OK, GTK_RESPONSE_OK, "", text);
}

Answer AskYesNo(const std::string& caption, const std::string& text) {
  const gint response = run(GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, GTK_RESPONSE_YES, caption, text);
  return response == GTK_RESPONSE_YES ? Answer::Yes : Answer::No;
}

}  // namespace forms
