#include "forms/dialogs.h"

#include <gtk/gtk.h>

#include "forms/announcer.h"
#include "forms/application.h"
#include "forms/gobject_ptr.h"

namespace forms {

namespace {

void onDestroy(GtkWidget*, gpointer destroyed) { *static_cast<bool*>(destroyed) = true; }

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
  // ("Hai perso!" has two), but reads the box's description first, whatever
  // its length; an older one reads the description after the labels, so the
  // text twice, and is given none.
  if (accessibilityOn() && announcementsHeard())
    atk_object_set_description(gtk_widget_get_accessible(dialog), text.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultResponse);
  gtk_window_set_position(GTK_WINDOW(dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  // Another program may destroy the box while it is open. GTK then ends the run
  // with no response and frees the box, unless a reference of ours keeps it
  // until we are done with it; no response answers No, or dismisses a message.
  const GObjectPtr<GtkWidget> hold(GTK_WIDGET(g_object_ref(dialog)));
  bool destroyed = false;
  const SignalConnection watch(dialog, "destroy", G_CALLBACK(onDestroy), &destroyed);
  application().enterModal(GTK_WINDOW(dialog));
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  application().leaveModal(GTK_WINDOW(dialog));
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
