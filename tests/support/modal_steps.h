#pragma once
// The one way a test acts from inside a modal loop: GTK's own message boxes
// and the information window's nested loop. Each step runs from a GLib source
// of its own, so a step that opens a further modal loop (a tick that shows
// "Hai perso!") does not hold up the steps that answer it.
//
// While any ModalSteps lives, a watch looks at the open message boxes four
// times a second, for as long as a box is open or a step is pending (and only
// then, so that a program that is idle stays asleep). A box that nothing is waiting for, or that is still open after its
// answer, fails the running test within half a second, naming its text, and is dismissed, so a fault
// that opens an unexpected box fails at once instead of hanging in the box's
// loop until the test's timeout.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/gtk_helpers.h"

namespace testing_support {

class ModalSteps {
 public:
  // A `when` step still waiting or running after `rescueAfterMs` of real time
  // is a failure, and so is a box's action still running then; every open
  // message box is then dismissed and `rescue` runs (and so again every
  // `rescueAfterMs`), so the test fails instead of hanging in a modal loop.
  explicit ModalSteps(std::function<void()> rescue = {}, guint rescueAfterMs = 5000);
  ~ModalSteps();
  ModalSteps(const ModalSteps&) = delete;
  ModalSteps& operator=(const ModalSteps&) = delete;

  // Runs `action` once, as soon as `ready` holds.
  void when(std::function<bool()> ready, std::function<void()> action);
  // Runs `action` on the next message box that opens and that no earlier call
  // has taken, from inside its modal loop. A box that never comes is no
  // failure in itself: answered() says how many came.
  void onNextBox(std::function<void(GtkMessageDialog*)> action);
  // Clicks the button for `response` on the next message box, as a person's click does.
  void answerNextBox(gint response);

  // How many `when` steps have run their action.
  int done() const;
  // How many boxes have been taken, and their texts in order.
  int answered() const { return static_cast<int>(texts_.size()); }
  const std::vector<std::string>& texts() const { return texts_; }
  // Whether a box that this took was still open after its answer and had to be dismissed.
  bool rescued() const { return rescued_; }

  struct Step;

 private:
  static gboolean onPoll(gpointer step);
  static gboolean onWatch(gpointer);
  static gboolean onMap(GSignalInvocationHint*, guint, const GValue* values, gpointer);
  static void startWatch();
  bool mayTakeABox(const Step& step) const;
  void rescueIfLate();

  std::vector<std::unique_ptr<Step>> steps_;
  std::vector<std::string> texts_;
  std::function<void()> rescue_;
  std::chrono::milliseconds rescueAfter_;
  bool rescued_ = false;
};

// Marks a box as taken by a test that drives it on its own (the soak), so that
// the watch leaves it alone.
void claimBox(GtkMessageDialog* dialog);

// Whether `window` is on the screen.
inline bool mapped(GtkWindow* window) { return window && gtk_widget_get_mapped(GTK_WIDGET(window)); }

// The newest open message dialog whose text is `text`, or nullptr.
inline GtkMessageDialog* openDialogWithText(const std::string& text) {
  GtkMessageDialog* found = nullptr;
  for (GtkMessageDialog* dialog : openMessageDialogs())
    if (dialogText(dialog) == text) found = dialog;
  return found;
}

}  // namespace testing_support
