#pragma once
// A multi-line text box.
#include <gtk/gtk.h>

#include "forms/component.h"
#include "forms/fontfit.h"
#include "forms/gobject_ptr.h"

namespace forms {

class Form;

class Memo final : public Component {
 public:
  // Wraps the description's text view `id`; its stored text and whether it
  // can be edited come from the description.
  // A read-only box is announced whole to a screen reader whenever it gets the keyboard.
  Memo(Form& owner, const char* id);

  std::string Text() const;
  void SetText(const std::string& text);
  bool ReadOnly() const;
  void SetReadOnly(bool readOnly);
  // The size the text is drawn at, in Pango units.
  int FontSize() const { return size_; }
  GtkTextView* widget() const { return view_; }

  // Before every showing, the text takes the largest size of the desktop's
  // font, no larger than the desktop's own, at which all its lines, wrapped,
  // fit in the box, which has no scroll bars to reach the rest; and while it
  // is shown, again whenever the desktop's font, resolution or theme changes.
  void beforeShow() override;

 private:
  bool textFits(int size, const std::string& text) const;
  void fit();
  void onNewLook();

  static gboolean onFocusIn(GtkWidget*, GdkEventFocus*, gpointer self);

  GtkTextView* view_;
  SignalConnection focusIn_;
  int size_ = 0;
  // The text the font was last fitted to, while the desktop's look is the
  // same as then.
  std::string fittedText_;
  bool fitted_ = false;
  LookWatch look_;
};

}  // namespace forms
