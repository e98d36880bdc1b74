/*
 * Builds the information window from its bundled layout and binds FormShow, which refills the text
 * box with five CRLF-ended lines on each showing and then makes it read-only.
 */
#include "unit2.h"

#include "bundle.h"
#include "config.h"

TForm2* Form2 = nullptr;

TForm2::TForm2()
    : Form("Form2", bundleText("unit2.ui")), Memo_Info(*this, "Memo_Info") {
  bindHandlers({
      {"FormShow", handler(&TForm2::FormShow)},
  });
}

TForm2::~TForm2() {
  // The global is cleared only when it names this window, so destroying any other TForm2 leaves it
  // set.
  if (Form2 == this) Form2 = nullptr;
}

void TForm2::FormShow(forms::Component*) {
  const std::string br = "\r\n";
  // The first line replaces whatever the box held, so every showing shows the
  // same five lines.
  Memo_Info.SetText(std::string("Software ludico realizzato da ") + BRONDAVI_AUTHOR + "." + br);
  Memo_Info.SetText(Memo_Info.Text() +
                    "E' stato pensato per apprendere in maniera divertente l'uso della tastiera." + br);
  Memo_Info.SetText(Memo_Info.Text() + "Software scritto con Lazarus a scopo educativo." + br);
  Memo_Info.SetText(Memo_Info.Text() + br);
  Memo_Info.SetText(Memo_Info.Text() + BRONDAVI_HOMEPAGE + br);
  Memo_Info.SetReadOnly(true);
}
