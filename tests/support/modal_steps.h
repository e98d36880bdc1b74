#pragma once
// Acting from inside modal loops: the information window's nested loop and
// GTK's own dialogs. Each step runs from a GLib source of its own, so a step
// that opens a further modal loop (a tick that shows "Hai perso!") does not
// hold up the steps that answer it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

#include "support/gtk_helpers.h"

namespace testing_support {

class ModalSteps {
 public:
  // A step still waiting or running after `rescueAfterMs` of real time is a
  // failure; then every open message dialog is dismissed and `rescue` runs, and
  // so again every `rescueAfterMs`, so a fault makes the test fail instead of
  // hanging in a modal loop.
  explicit ModalSteps(std::function<void()> rescue = {}, guint rescueAfterMs = 5000)
      : rescue_(std::move(rescue)) {
    rescueSource_ = g_timeout_add(rescueAfterMs, onRescue, this);
  }
  ~ModalSteps() {
    for (auto& step : steps_)
      if (step->source) g_source_remove(step->source);
    if (rescueSource_) g_source_remove(rescueSource_);
  }
  ModalSteps(const ModalSteps&) = delete;
  ModalSteps& operator=(const ModalSteps&) = delete;

  // Runs `action` once, as soon as `ready` holds.
  void when(std::function<bool()> ready, std::function<void()> action) {
    auto step = std::make_unique<Step>();
    step->ready = std::move(ready);
    step->action = std::move(action);
    step->source = g_timeout_add(5, onPoll, step.get());
    steps_.push_back(std::move(step));
  }
  // How many steps have run their action.
  int done() const {
    int n = 0;
    for (const auto& step : steps_) n += step->ran ? 1 : 0;
    return n;
  }

 private:
  struct Step {
    std::function<bool()> ready;
    std::function<void()> action;
    guint source = 0;
    bool ran = false;
    bool finished = false;
  };

  static gboolean onPoll(gpointer data) {
    auto* step = static_cast<Step*>(data);
    if (!step->ready()) return G_SOURCE_CONTINUE;
    step->source = 0;
    step->ran = true;
    step->action();
    step->finished = true;
    return G_SOURCE_REMOVE;
  }

  static gboolean onRescue(gpointer data) {
    auto* self = static_cast<ModalSteps*>(data);
    bool unfinished = false;
    for (const auto& step : self->steps_) unfinished = unfinished || !step->finished;
    if (!unfinished) {
      self->rescueSource_ = 0;
      return G_SOURCE_REMOVE;
    }
    ADD_FAILURE() << "a step was still waiting or running; closing the modal windows";
    for (GtkMessageDialog* dialog : openMessageDialogs())
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    if (self->rescue_) self->rescue_();
    return G_SOURCE_CONTINUE;
  }

  std::vector<std::unique_ptr<Step>> steps_;
  std::function<void()> rescue_;
  guint rescueSource_ = 0;
};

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
