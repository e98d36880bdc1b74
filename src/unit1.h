#pragma once
// The game window: the board, the clock, the keys, the menu and closing.
#include <cstdint>
#include <string>

#include "forms/form.h"
#include "forms/label.h"
#include "forms/menu.h"
#include "forms/stringgrid.h"
#include "forms/timer.h"
#include "forms/trackbar.h"

// The level every game starts at, and the top of the difficulty bar.
constexpr std::int32_t MAX = 15;
// Points per level step.
constexpr std::int32_t STEPLIVELLO = 20;

// The clock's interval for a level: the level times 100 ms; 0, a stopped
// clock, once the game is over (level 0). Past the 8th level step the level
// goes below 0, and the game then keeps the fastest pace, 100 ms, until it is
// won or lost, rather than a count of milliseconds that would never run out.
std::uint32_t intervalForLevel(std::int32_t level);

// Whether a cell counts as empty: nothing left once the characters with
// codes 0 to 32 are trimmed from both ends.
bool isEmptyCell(const std::string& text);

class TForm1 : public forms::Form {
 public:
  TForm1();
  ~TForm1() override;

  forms::StringGrid Griglia;
  forms::Label Label1;
  forms::Label Label2;
  forms::Label Label3;
  forms::Label Label4;
  forms::MainMenu MainMenu1;
  forms::MenuItem MenuItem1;
  forms::MenuItem MenuItem2;
  forms::MenuItem MenuItem3;
  forms::MenuItem MenuItem4;
  forms::Timer Timer1;
  forms::TrackBar TrackBar_Difficolta;

  // Read-only views of the game state, for tests and tools.
  std::int32_t livelloDifficolta() const { return LivelloDifficolta; }
  std::int32_t punteggio() const { return Punteggio; }
  const std::string& captionForm() const { return CaptionForm; }

 private:
  std::int32_t LivelloDifficolta = 0;
  std::int32_t Punteggio = 0;
  std::string CaptionForm;

 public:
  // Asks whether to quit; only a No keeps the window open.
  void FormCloseQuery(forms::Component* Sender, bool& CanClose);
  // Makes FormKeyDown the application-wide key-down hook, ahead of any other.
  void FormCreate(forms::Component* Sender);
  // F1 pauses, F2 ends the pause, a letter removes its letter from the board;
  // a press in the game window runs it twice (see FormCreate).
  void FormKeyDown(forms::Component* Sender, std::uint16_t& Key, forms::ShiftState Shift);
  // Seeds the random generator, saves the title and starts the first game.
  void FormShow(forms::Component* Sender);
  // "Nuova Partita": a new game at once.
  void MenuItem2Click(forms::Component* Sender);
  // "Esci": the close request.
  void MenuItem3Click(forms::Component* Sender);
  // "?": the information window, with the game paused around it.
  void MenuItem4Click(forms::Component* Sender);
  // One tick: draw a letter, move the board down, drop the letter, re-arm.
  void Timer1Timer(forms::Component* Sender);
  // Moves every letter one row down, or ends the game with a letter in the bottom row.
  void SpostaTuttoGiuDiUnaRiga();
  // Drops the character of code `numero` (its low 8 bits) into row 0 of a
  // random entirely empty column, if there is one.
  void InserisciNuovaLettera(std::int32_t numero);
  // The right-most entirely empty column, or -1 when every column holds a letter.
  std::int32_t GetColonnaVuota();
  // Starts a new game.
  void Inizializza();
  // An entirely empty column, drawn at random; one must exist.
  std::int32_t GetColonnaVuotaRandom();

 private:
  // Lowers the level and moves the bar on, or wins the game with the bar at MAX.
  void passoDiLivello();
  // Fits the labels' and the menu bar's font to their places in the fixed layout.
  void adattaCaratteri();
  // Whether column `col` holds no letter at all.
  bool colonnaVuota(std::int32_t col) const;
};

// The one game window.
extern TForm1* Form1;
