#pragma once
// A text label.
#include <gtk/gtk.h>

#include <memory>

#include "forms/component.h"
#include "forms/fontfit.h"
#include "forms/gobject_ptr.h"

namespace forms {

class Form;

class Label final : public Component {
 public:
  Label(Form& owner, const char* id);

  ~Label() override;

  std::string Caption() const;
  // Shows `caption` as plain text; with a place kept, a caption whose ink would
  // leave the place at the label's size shrinks the font until it fits again.
  // A change while the label is on the screen is announced to a screen reader,
  // after the text of its accessible label.
  void SetCaption(const std::string& caption);
  // The neighbours in the fixed layout that holds the label which bound its
  // place, each with its near edge: the bottom of the one above, the left of
  // the one after, the top of the one below. Where none is given, the
  // layout's own edge bounds the place, as it does on the left.
  struct Neighbours {
    GtkWidget* above = nullptr;
    GtkWidget* after = nullptr;
    GtkWidget* below = nullptr;
  };
  // Keeps the ink of the label's text inside its place between `neighbours`,
  // as they ask to be laid out: the label takes the largest size of the
  // desktop's font, no larger than the desktop's own, at which its text's
  // ink stays inside, and takes it again whenever the desktop's font,
  // resolution or theme changes. A left or top edge of the place at the
  // label's own corner only says where the text starts: ink that a face draws
  // before its origin may cross it.
  void keepBetween(const Neighbours& neighbours);
  // For assistive technologies, `label` is what this label's text is about
  // ("Punteggio:" before the score): a screen reader says it first.
  void labelledBy(const Label& label);
  // The size the label's text is drawn at, in Pango units.
  int FontSize() const { return size_; }
  GtkLabel* widget() const { return label_; }

 private:
  // The ink of the label's text at `size`, in the fixed layout's coordinates.
  PangoRectangle inkAt(int size) const;
  // The ink of the caption as the label draws it now, from the label's own
  // layout, in the fixed layout's coordinates.
  PangoRectangle shownInk() const;
  bool inside(const PangoRectangle& ink) const;
  bool inkFits(int size) const;
  void fit();
  // Fits the label to the desktop's font as it is now.
  void fitToDesktop();

  GtkLabel* label_;
  PangoFontDescription* desktopFont_ = nullptr;
  GdkRectangle place_{};
  int size_ = 0;
  // Whether the label draws at a size of its own rather than the desktop's.
  bool resized_ = false;
  std::unique_ptr<LookWatch> look_;
};

}  // namespace forms
