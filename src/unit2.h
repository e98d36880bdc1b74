#pragma once
// The information window: a fixed, read-only text about the program.
#include "forms/form.h"
#include "forms/memo.h"

class TForm2 : public forms::Form {
 public:
  TForm2();
  ~TForm2() override;

  forms::Memo Memo_Info;

  // Writes the five lines of the text and makes the box read-only.
  void FormShow(forms::Component* Sender);
};

// The one information window.
extern TForm2* Form2;
