#include "unit1.h"

#include <ctime>

#include "bundle.h"
#include "forms/application.h"
#include "forms/dialogs.h"
#include "forms/keys.h"
#include "forms/random.h"
#include "unit2.h"

TForm1* Form1 = nullptr;

std::uint32_t intervalForLevel(std::int32_t level) {
  if (level >= 1) return static_cast<std::uint32_t>(level * 100);
  if (level == 0) return 0;
  return 100;
}

bool isEmptyCell(const std::string& text) {
  for (const char ch : text)
    if (static_cast<unsigned char>(ch) > 32) return false;
  return true;
}

namespace {

// The code of the first character of `text` above code 32, which is where the
// text begins once it is trimmed; `text` must not be empty by that rule.
std::uint16_t firstVisibleCode(const std::string& text) {
  for (const char ch : text)
    if (static_cast<unsigned char>(ch) > 32) return static_cast<unsigned char>(ch);
  return 0;
}

const char* const kPausa = " (PAUSA)";

}  // namespace

TForm1::TForm1()
    : Form("Form1", bundleText("unit1.ui")),
      Griglia(*this, "Griglia"),
      Label1(*this, "Label1"),
      Label2(*this, "Label2"),
      Label3(*this, "Label3"),
      Label4(*this, "Label4"),
      MainMenu1(*this, "MainMenu1"),
      MenuItem1(*this, "MenuItem1"),
      MenuItem2(*this, "MenuItem2"),
      MenuItem3(*this, "MenuItem3"),
      MenuItem4(*this, "MenuItem4"),
      Timer1(*this, "Timer1"),
      TrackBar_Difficolta(*this, "TrackBar_Difficolta") {
  bindHandlers({
      {"FormCloseQuery", handler(&TForm1::FormCloseQuery)},
      {"FormCreate", handler(&TForm1::FormCreate)},
      {"FormKeyDown", handler(&TForm1::FormKeyDown)},
      {"FormShow", handler(&TForm1::FormShow)},
      {"MenuItem2Click", handler(&TForm1::MenuItem2Click)},
      {"MenuItem3Click", handler(&TForm1::MenuItem3Click)},
      {"MenuItem4Click", handler(&TForm1::MenuItem4Click)},
      {"Timer1Timer", handler(&TForm1::Timer1Timer)},
  });
  // In code rather than in the description, so that without an accessibility
  // module no accessible objects are made for it.
  Label2.labelledBy(Label1);
  adattaCaratteri();
}

void TForm1::adattaCaratteri() {
  // The layout is fixed in pixels while the labels take the desktop's font, so
  // each label's text is kept inside its own place: the hint above the board;
  // "Punteggio:", the score and "Difficoltà:" below it, each ending before
  // the left edge of the next (the score, "Difficoltà:", the bar); none
  // past the client area's edges. The menu bar keeps to the client's width.
  GtkWidget* board = GTK_WIDGET(Griglia.widget());
  Label4.keepBetween({.below = board});
  Label1.keepBetween({.above = board, .after = GTK_WIDGET(Label2.widget())});
  Label2.keepBetween({.above = board, .after = GTK_WIDGET(Label3.widget())});
  Label3.keepBetween({.above = board, .after = GTK_WIDGET(TrackBar_Difficolta.widget())});
  MainMenu1.keepWithin(GTK_WIDGET(object("Form1Client", GTK_TYPE_FIXED)));
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCloseQuery(forms::Component*, bool& CanClose) {
  if (forms::AskYesNo("CHIUSURA", "Sei sicuro/a di voler abbandonare il programma?") != forms::Answer::Yes)
    CanClose = false;
}

void TForm1::FormCreate(forms::Component*) {
  // FormKeyDown is bound twice, by design: as this application-wide hook,
  // which runs first for a key in either window, and by unit1.ui as the game
  // window's own key handler, which runs after it for a key in this window.
  // So one press in the game window runs it twice, and the second run takes
  // a second copy of the letter in another column with the same press.
  forms::application().AddOnKeyDownBeforeHandler(
      this,
      [this](forms::Component* sender, std::uint16_t& key, forms::ShiftState shift) {
        FormKeyDown(sender, key, shift);
      },
      true);
}

// Runs twice for each press in the game window (the hook, then the window's
// own handler; see FormCreate) and once for a press in the information window.
// The modifiers are not read: a letter counts whatever Shift or Caps Lock say.
void TForm1::FormKeyDown(forms::Component*, std::uint16_t& Key, forms::ShiftState) {
  if (Key == forms::VK_F1) {
    Timer1.SetInterval(0);
    SetCaption(CaptionForm + kPausa);
    return;
  }
  if (Key == forms::VK_F2) {
    Timer1.SetInterval(intervalForLevel(LivelloDifficolta));
    SetCaption(CaptionForm);
    return;
  }
  // Letters are played only while the clock runs.
  if (Timer1.Interval() == 0) return;

  // A hit is looked for from the right-most column, so of two equal letters
  // the right one goes first; the second run of the same press takes the other.
  for (std::int32_t col = Griglia.ColCount() - 1; col >= 0; --col) {
    for (std::int32_t row = Griglia.RowCount() - 1; row >= 0; --row) {
      const std::string& cell = Griglia.Cells(col, row);
      if (isEmptyCell(cell)) continue;
      if (firstVisibleCode(cell) != Key) continue;
      Griglia.SetCells(col, row, "");
      Punteggio += 1;
      Label2.SetCaption(std::to_string(Punteggio));
      if (Punteggio % STEPLIVELLO == 0) passoDiLivello();
      return;
    }
  }
}

void TForm1::passoDiLivello() {
  // An ordinary step lowers the level by 2, in two decrements with the win test
  // between them, which is the game's own order. The first is taken on the
  // winning step too, and changes nothing there: the win test reads the bar,
  // not the level, and the win then sets the level to 0.
  LivelloDifficolta -= 1;
  if (TrackBar_Difficolta.Position() + 1 > MAX) {
    LivelloDifficolta = 0;
    Timer1.SetInterval(0);
    forms::ShowMessage("HAI VINTO! COMPLIMENTI!");
    return;
  }
  LivelloDifficolta -= 1;
  TrackBar_Difficolta.SetPosition(TrackBar_Difficolta.Position() + 1);
}

void TForm1::FormShow(forms::Component*) {
  forms::Randomize(static_cast<std::uint32_t>(std::time(nullptr)));
  CaptionForm = Form1->Caption();
  Inizializza();
}

void TForm1::MenuItem2Click(forms::Component*) { Inizializza(); }

void TForm1::MenuItem3Click(forms::Component*) { Close(); }

void TForm1::MenuItem4Click(forms::Component*) {
  Timer1.SetInterval(0);
  SetCaption(CaptionForm + kPausa);
  // Another program may have destroyed the information window, shown or not;
  // this "?" then shows a new one.
  if (Form2->Destroyed()) forms::application().RecreateForm(Form2);
  Form2->ShowModal();
  SetCaption(CaptionForm);
  Timer1.SetInterval(intervalForLevel(LivelloDifficolta));
}

void TForm1::Timer1Timer(forms::Component*) {
  Timer1.SetInterval(0);
  // The letter is drawn before the board moves, on every tick.
  const std::int32_t lettera = forms::Random(26) + 65;
  SpostaTuttoGiuDiUnaRiga();
  InserisciNuovaLettera(lettera);
  Timer1.SetInterval(intervalForLevel(LivelloDifficolta));
}

void TForm1::SpostaTuttoGiuDiUnaRiga() {
  const std::int32_t bottom = Griglia.RowCount() - 1;
  for (std::int32_t col = 0; col < Griglia.ColCount(); ++col) {
    if (!isEmptyCell(Griglia.Cells(col, bottom))) {
      Timer1.SetInterval(0);
      LivelloDifficolta = 0;
      forms::ShowMessage("Hai perso!");
      return;
    }
  }
  for (std::int32_t row = Griglia.RowCount() - 2; row >= 0; --row)
    for (std::int32_t col = Griglia.ColCount() - 1; col >= 0; --col)
      Griglia.SetCells(col, row + 1, Griglia.Cells(col, row));
  for (std::int32_t col = 0; col < Griglia.ColCount(); ++col) Griglia.SetCells(col, 0, "");
}

void TForm1::InserisciNuovaLettera(std::int32_t numero) {
  if (GetColonnaVuota() == -1) return;
  const std::int32_t col = GetColonnaVuotaRandom();
  Griglia.SetCells(col, 0, std::string(1, static_cast<char>(numero & 0xFF)));
}

std::int32_t TForm1::GetColonnaVuota() {
  for (std::int32_t col = Griglia.ColCount() - 1; col >= 0; --col)
    if (colonnaVuota(col)) return col;
  return -1;
}

bool TForm1::colonnaVuota(std::int32_t col) const {
  for (std::int32_t row = 0; row < Griglia.RowCount(); ++row)
    if (!isEmptyCell(Griglia.Cells(col, row))) return false;
  return true;
}

void TForm1::Inizializza() {
  Griglia.Clear();
  Griglia.SetColCount(8);
  Griglia.SetRowCount(16);
  LivelloDifficolta = MAX;
  TrackBar_Difficolta.SetMin(0);
  TrackBar_Difficolta.SetMax(MAX);
  TrackBar_Difficolta.SetPosition(0);
  Timer1.SetInterval(intervalForLevel(LivelloDifficolta));
  Punteggio = 0;
  Label2.SetCaption(std::to_string(Punteggio));
}

std::int32_t TForm1::GetColonnaVuotaRandom() {
  for (;;) {
    const std::int32_t col = forms::Random(Griglia.ColCount());
    if (colonnaVuota(col)) return col;
  }
}
