#pragma once
// Fails the running test, instead of hanging it, when a message box opens that
// nothing answers: a box still open after two looks a second apart is
// reported and dismissed.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "support/gtk_helpers.h"

namespace testing_support {

class StrayDialogGuard {
 public:
  StrayDialogGuard() { source_ = g_timeout_add(1000, look, nullptr); }
  ~StrayDialogGuard() { g_source_remove(source_); }
  StrayDialogGuard(const StrayDialogGuard&) = delete;
  StrayDialogGuard& operator=(const StrayDialogGuard&) = delete;

 private:
  static gboolean look(gpointer) {
    for (GtkMessageDialog* dialog : openMessageDialogs()) {
      if (!g_object_get_data(G_OBJECT(dialog), "testing-stray-seen")) {
        g_object_set_data(G_OBJECT(dialog), "testing-stray-seen", GINT_TO_POINTER(1));
        continue;
      }
      ADD_FAILURE() << "a message box that nothing answered: \"" << dialogText(dialog) << "\"";
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    }
    return G_SOURCE_CONTINUE;
  }
  guint source_ = 0;
};

}  // namespace testing_support
