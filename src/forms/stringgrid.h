#pragma once
// A grid of text cells, addressed (column, row) from 0 at the top left. The
// cells are the truth; the drawing area shows them and is redrawn only where
// a cell changes.
#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "forms/component.h"
#include "forms/drawing.h"
#include "forms/fontfit.h"
#include "forms/gobject_ptr.h"

namespace forms {

class Form;

class StringGrid final : public Component {
 public:
  static constexpr int kColWidth = 64;
  // The tallest row for which the board's font is chosen.
  static constexpr int kMaxRowHeight = 20;
  static constexpr int kTextInset = 3;

  // Wraps the description's grid widget `id`; its counts come from the
  // description. The font and the row height are fixed here, and fixed again
  // whenever the desktop's font, resolution or theme changes.
  StringGrid(Form& owner, const char* id);
  ~StringGrid() override;

  std::int32_t ColCount() const { return cols_; }
  std::int32_t RowCount() const { return rows_; }
  // Cells keep their text when the grid grows; new cells are empty.
  void SetColCount(std::int32_t count);
  void SetRowCount(std::int32_t count);
  // The text of cell (col, row); a cell never written since Clear reads empty.
  const std::string& Cells(std::int32_t col, std::int32_t row) const;
  void SetCells(std::int32_t col, std::int32_t row, const std::string& text);
  // Drops every cell's text and sets both counts to 0.
  void Clear();

  // A cell's text as UTF-8, as it is drawn and read out.
  static std::string displayText(const std::string& text);

  // Pixel height of every row: the text "Fj" in the grid's font, plus 7.
  int DefaultRowHeight() const { return rowHeight_; }
  // The font the cells are drawn in.
  std::string FontName() const;
  // The area of cell (col, row) inside the widget.
  GdkRectangle cellRect(std::int32_t col, std::int32_t row) const;
  // The grid's widget. Its signals "cell-changed" (col, row) and
  // "size-changed" tell of every change of a cell's text and of the counts.
  GtkWidget* widget() const { return widget_; }
  // How many times the widget has drawn any of its area.
  std::uint64_t paintCount() const { return paints_; }

 private:
  static gboolean onWarmUp(gpointer self);
  void resize(std::int32_t cols, std::int32_t rows);
  void fitFont();
  void onNewLook();
  void paint(cairo_t* cr, const GdkRectangle& area);
  static void onLookChanged(GtkWidget*, gpointer, gpointer self);
  // The laid-out text of a cell holding `text`, in the grid's font.
  PangoLayout* cellLayout(const std::string& text);

  GtkWidget* widget_;
  PangoFontDescription* font_ = nullptr;
  int rowHeight_ = kMaxRowHeight;
  std::int32_t cols_ = 0;
  std::int32_t rows_ = 0;
  std::vector<std::string> cells_;
  std::uint64_t paints_ = 0;
  guint warmUp_ = 0;
  std::unique_ptr<PaintWatch> painting_;
  SignalConnection directionChanged_;
  // A board shows a few dozen different texts at most, each laid out once
  // and drawn from then on as it is.
  std::map<std::string, GObjectPtr<PangoLayout>> layouts_;
  std::unique_ptr<LookWatch> look_;
};

}  // namespace forms
