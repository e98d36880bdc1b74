#include "support/modal_steps.h"

#include <algorithm>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// What the steps and the watch write on a box, on the box itself: a later box
// may reuse a freed one's address.
const char* const kTaken = "testing-taken";
const char* const kAnswered = "testing-answered";
const char* const kOwner = "testing-owner";
const char* const kStrayLooks = "testing-stray-looks";

constexpr guint kWatchEveryMs = 250;
// Looks in a row at which a box is stray before it fails the test: a box is
// given at least one whole period to be answered or to close.
constexpr int kStrayAfterLooks = 2;

std::vector<ModalSteps*>& live() {
  static std::vector<ModalSteps*> all;
  return all;
}
guint watchSource = 0;
gulong mapHook = 0;

guint mapSignal() {
  // The widget class makes its signals when it is first used, and a fixture
  // may watch for boxes before any widget exists; the class stays for good.
  static const gpointer widgetClass = g_type_class_ref(GTK_TYPE_WIDGET);
  static_cast<void>(widgetClass);
  return g_signal_lookup("map", GTK_TYPE_WIDGET);
}

void stopWatch() {
  if (watchSource) g_source_remove(watchSource);
  watchSource = 0;
}

bool isLive(const ModalSteps* steps) { return std::find(live().begin(), live().end(), steps) != live().end(); }

std::string textsOfOpenBoxes() {
  std::string texts;
  for (GtkMessageDialog* dialog : openMessageDialogs()) texts += " \"" + dialogText(dialog) + "\"";
  return texts.empty() ? " none" : texts;
}

}  // namespace

struct ModalSteps::Step {
  enum class Kind { When, Box };
  enum class State { Waiting, Running, Done };
  ModalSteps* owner = nullptr;
  Kind kind = Kind::When;
  State state = State::Waiting;
  std::function<bool()> ready;
  std::function<void()> action;
  std::function<void(GtkMessageDialog*)> boxAction;
  guint source = 0;
  // Since when a `when` step has waited or run, or a box's action has run.
  Clock::time_point since = Clock::now();
};

ModalSteps::ModalSteps(std::function<void()> rescue, guint rescueAfterMs)
    : rescue_(std::move(rescue)), rescueAfter_(rescueAfterMs) {
  live().push_back(this);
  // A box that maps wakes the watch up.
  if (!mapHook) mapHook = g_signal_add_emission_hook(mapSignal(), 0, onMap, nullptr, nullptr);
  if (!openMessageDialogs().empty()) startWatch();
}

ModalSteps::~ModalSteps() {
  for (auto& step : steps_)
    if (step->source) g_source_remove(step->source);
  live().erase(std::find(live().begin(), live().end(), this));
  if (live().empty()) {
    stopWatch();
    if (mapHook) g_signal_remove_emission_hook(mapSignal(), mapHook);
    mapHook = 0;
  }
}

void ModalSteps::when(std::function<bool()> ready, std::function<void()> action) {
  auto step = std::make_unique<Step>();
  step->owner = this;
  step->ready = std::move(ready);
  step->action = std::move(action);
  step->source = g_timeout_add(5, onPoll, step.get());
  steps_.push_back(std::move(step));
  startWatch();
}

void ModalSteps::onNextBox(std::function<void(GtkMessageDialog*)> action) {
  auto step = std::make_unique<Step>();
  step->owner = this;
  step->kind = Step::Kind::Box;
  step->boxAction = std::move(action);
  step->source = g_timeout_add(5, onPoll, step.get());
  steps_.push_back(std::move(step));
  startWatch();
}

void ModalSteps::answerNextBox(gint response) {
  onNextBox([response](GtkMessageDialog* dialog) { clickButton(dialog, response); });
}

int ModalSteps::done() const {
  int n = 0;
  for (const auto& step : steps_) n += step->kind == Step::Kind::When && step->state != Step::State::Waiting;
  return n;
}

// Boxes go to the box steps in the order the steps were made.
bool ModalSteps::mayTakeABox(const Step& step) const {
  for (const auto& earlier : steps_) {
    if (earlier.get() == &step) return true;
    if (earlier->kind == Step::Kind::Box && earlier->state == Step::State::Waiting) return false;
  }
  return true;
}

gboolean ModalSteps::onPoll(gpointer data) {
  auto* step = static_cast<Step*>(data);
  if (step->kind == Step::Kind::When) {
    if (!step->ready()) return G_SOURCE_CONTINUE;
    step->source = 0;
    step->state = Step::State::Running;
    step->action();
    step->state = Step::State::Done;
    return G_SOURCE_REMOVE;
  }
  if (!step->owner->mayTakeABox(*step)) return G_SOURCE_CONTINUE;
  GtkMessageDialog* box = nullptr;
  for (GtkMessageDialog* dialog : openMessageDialogs())
    if (!box && !g_object_get_data(G_OBJECT(dialog), kTaken)) box = dialog;
  if (!box) return G_SOURCE_CONTINUE;
  g_object_set_data(G_OBJECT(box), kTaken, GINT_TO_POINTER(1));
  g_object_set_data(G_OBJECT(box), kOwner, step->owner);
  step->owner->texts_.push_back(dialogText(box));
  step->source = 0;
  step->state = Step::State::Running;
  step->since = Clock::now();
  // The action may end the box's life; the weak pointer then becomes nullptr.
  g_object_add_weak_pointer(G_OBJECT(box), reinterpret_cast<gpointer*>(&box));
  step->boxAction(box);
  if (box) {
    g_object_remove_weak_pointer(G_OBJECT(box), reinterpret_cast<gpointer*>(&box));
    g_object_set_data(G_OBJECT(box), kAnswered, GINT_TO_POINTER(1));
  }
  step->state = Step::State::Done;
  return G_SOURCE_REMOVE;
}

void ModalSteps::rescueIfLate() {
  const auto now = Clock::now();
  bool late = false;
  for (const auto& step : steps_) {
    const bool busy = step->kind == Step::Kind::When ? step->state != Step::State::Done
                                                     : step->state == Step::State::Running;
    late = late || (busy && now - step->since > rescueAfter_);
  }
  if (!late) return;
  ADD_FAILURE() << "a step was still waiting or running after " << rescueAfter_.count()
                << " ms; closing the modal windows; open boxes:" << textsOfOpenBoxes();
  for (GtkMessageDialog* dialog : openMessageDialogs()) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
  if (rescue_) rescue_();
  for (auto& step : steps_) step->since = now;
}

void ModalSteps::startWatch() {
  if (!watchSource && !live().empty()) watchSource = g_timeout_add(kWatchEveryMs, onWatch, nullptr);
}

gboolean ModalSteps::onMap(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  if (GTK_IS_MESSAGE_DIALOG(g_value_get_object(&values[0]))) startWatch();
  return TRUE;
}

gboolean ModalSteps::onWatch(gpointer) {
  const std::vector<ModalSteps*> all = live();
  bool custom = false, boxWanted = false, runningBox = false;
  for (ModalSteps* steps : all) {
    steps->rescueIfLate();
    for (const auto& step : steps->steps_) {
      custom = custom || (step->kind == Step::Kind::When && step->state != Step::State::Done);
      boxWanted = boxWanted || (step->kind == Step::Kind::Box && step->state == Step::State::Waiting);
      runningBox = runningBox || (step->kind == Step::Kind::Box && step->state == Step::State::Running);
    }
  }
  const std::vector<GtkMessageDialog*> open = openMessageDialogs();
  // With no box open and nothing under way, the watch sleeps until a box maps
  // or a step is added. A box step that waits for a box that may never come
  // is nothing under way.
  if (open.empty() && !custom && !runningBox) {
    watchSource = 0;
    return G_SOURCE_REMOVE;
  }
  for (GtkMessageDialog* dialog : open) {
    GObject* box = G_OBJECT(dialog);
    const bool taken = g_object_get_data(box, kTaken) != nullptr;
    const bool answered = g_object_get_data(box, kAnswered) != nullptr;
    // A `when` step waiting or running may be about to deal with any box in
    // its own way; its own deadline covers it.
    const bool stray = !custom && (taken ? answered : !boxWanted);
    const int looks = stray ? GPOINTER_TO_INT(g_object_get_data(box, kStrayLooks)) + 1 : 0;
    g_object_set_data(box, kStrayLooks, GINT_TO_POINTER(looks));
    if (looks < kStrayAfterLooks) continue;
    ADD_FAILURE() << (answered ? "a message box still open after its answer: \""
                               : "a message box that nothing answered: \"")
                  << dialogText(dialog) << "\"";
    auto* owner = static_cast<ModalSteps*>(g_object_get_data(box, kOwner));
    if (owner && isLive(owner)) owner->rescued_ = true;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
  }
  return G_SOURCE_CONTINUE;
}

void claimBox(GtkMessageDialog* dialog) { g_object_set_data(G_OBJECT(dialog), kTaken, GINT_TO_POINTER(1)); }

}  // namespace testing_support
