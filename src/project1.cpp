// The program entry: the toolkit, the two windows, and the event loop until
// the game window has closed.
#include "bundle.h"
#include "forms/application.h"
#include "unit1.h"
#include "unit2.h"

int main(int argc, char** argv) {
  forms::Application& app = forms::application();
  app.Initialize(argc, argv, bundleIconFolder());
  app.CreateForm(Form1);
  app.CreateForm(Form2);
  app.Run();
  app.destroyForms();
  return 0;
}
