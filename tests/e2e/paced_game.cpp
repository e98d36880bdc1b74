// The program as it starts itself (project1.cpp), with one change, to its
// time: once it gets SIGUSR1, every countdown of the game's clock lasts PACE
// ms, whatever the level asks, so that a scenario can play a whole game to its
// win in a minute or so. Until then the clock keeps the game's own pace, which
// leaves the scenario and its screen reader time to meet the window first.
// Usage: paced_game PACE_MS
#include <glib-unix.h>
#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "bundle.h"
#include "forms/application.h"
#include "forms/timesource.h"
#include "unit1.h"
#include "unit2.h"

namespace {

class PacedSource final : public forms::TimeSource {
 public:
  Id start(std::uint32_t ms, std::function<void()> due) override { return glib_.start(pace ? pace : ms, std::move(due)); }
  void cancel(Id id) override { glib_.cancel(id); }
  std::uint32_t pace = 0;  // 0: as the game asks

 private:
  forms::GLibTimeSource glib_;
};

}  // namespace

int main(int argc, char** argv) {
  const long pace = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (pace <= 0) return 2;
  static PacedSource source;
  static std::uint32_t hurried = static_cast<std::uint32_t>(pace);
  g_unix_signal_add(SIGUSR1, [](gpointer) -> gboolean {
    source.pace = hurried;
    return G_SOURCE_CONTINUE;
  }, nullptr);
  // The toolkit sees only the program's name, as the game does.
  int gtkArgc = 1;
  forms::Application& app = forms::application();
  app.Initialize(gtkArgc, argv, bundleIconFolder());
  forms::setTimeSource(&source);
  app.CreateForm(Form1);
  app.CreateForm(Form2);
  app.Run();
  app.destroyForms();
  forms::setTimeSource(nullptr);
  return 0;
}
