#include "forms/stringgrid.h"

#include <algorithm>
#include <utility>

#include "forms/fontfit.h"
#include "forms/form.h"
#include "forms/gtypes.h"
#include "forms/stringgrid_accessible.h"

namespace forms {

namespace {

const std::string kEmpty;

}  // namespace

std::string StringGrid::displayText(const std::string& text) {
  // Cells hold bytes; a byte that is not UTF-8 stands for the Latin-1
  // character of that code.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* converted = g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8", "ISO-8859-1",
                               nullptr, nullptr, nullptr);
  std::string result = converted ? converted : "";
  g_free(converted);
  return result;
}

StringGrid::StringGrid(Form& owner, const char* id)
    : Component(id), widget_(GTK_WIDGET(owner.object(id, stringGridWidgetGetType()))) {
  fitFont();
  resize(0, 0);
  painting_ = std::make_unique<PaintWatch>(widget_, [this](cairo_t* cr, const GdkRectangle& area) { paint(cr, area); });
  directionChanged_.connect(widget_, "direction-changed", G_CALLBACK(onLookChanged), this);
  owner.registerComponent(*this, G_OBJECT(widget_));
  stringGridAccessibleAttach(*this);
  look_ = std::make_unique<LookWatch>(widget_, [this] { onNewLook(); });
}

void StringGrid::fitFont() {
  // The board's letters are what the player reads, so they take the largest
  // size of the desktop's font family that keeps a row at most kMaxRowHeight
  // pixels tall, whatever the desktop's own size: every row is always visible,
  // and the board reads the same on every desktop.
  if (font_) pango_font_description_free(font_);
  font_ = desktopFontOf(widget_);
  int size = pango_font_description_get_size(font_);
  // Every probe loads the font at that size, so each size is measured once,
  // the answer's own size included.
  std::map<int, int> measured;
  const auto rowHeightAt = [this, &measured](int pangoSize) {
    const auto [it, fresh] = measured.try_emplace(pangoSize, 0);
    if (fresh) {
      pango_font_description_set_size(font_, pangoSize);
      it->second = lineHeight(gtk_widget_get_pango_context(widget_), font_, "Fj") + 7;
    }
    return it->second;
  };
  // Text grows with the size, about in proportion, so the proportional guess
  // from the desktop's size is an eighth or two from the answer. Rounded up to
  // the next eighth, it is most often the answer itself, and one try an eighth
  // above confirms it.
  const int textAtDesktop = std::max(rowHeightAt(size) - 7, 1);
  const long long proportional = static_cast<long long>(size) * (kMaxRowHeight - 7);
  const int guess =
      static_cast<int>((proportional + textAtDesktop * kFontStep - 1) / (textAtDesktop * kFontStep)) * kFontStep;
  size = largestFittingSize(guess, 4 * guess + kFontStep,
                            [&](int candidate) { return rowHeightAt(candidate) <= kMaxRowHeight; });
  rowHeight_ = rowHeightAt(size);
  pango_font_description_set_size(font_, size);
  setWidgetFont(widget_, font_, size);
}

void StringGrid::onNewLook() {
  // The rows change height with the font, so the whole board is drawn again.
  setWidgetFont(widget_, nullptr);
  fitFont();
  layouts_.clear();
  gtk_widget_queue_draw(widget_);
}

StringGrid::~StringGrid() {
  stringGridAccessibleDetach(*this);
  if (warmUp_) g_source_remove(warmUp_);
  painting_.reset();
  directionChanged_.disconnect();
  layouts_.clear();
  pango_font_description_free(font_);
}

std::string StringGrid::FontName() const {
  gchar* name = pango_font_description_to_string(font_);
  std::string result = name;
  g_free(name);
  return result;
}

void StringGrid::SetColCount(std::int32_t count) {
  g_return_if_fail(count >= 0);
  if (count != cols_) resize(count, rows_);
}

void StringGrid::SetRowCount(std::int32_t count) {
  g_return_if_fail(count >= 0);
  if (count != rows_) resize(cols_, count);
}

const std::string& StringGrid::Cells(std::int32_t col, std::int32_t row) const {
  g_return_val_if_fail(col >= 0 && col < cols_ && row >= 0 && row < rows_, kEmpty);
  return cells_[static_cast<std::size_t>(row) * cols_ + col];
}

void StringGrid::SetCells(std::int32_t col, std::int32_t row, const std::string& text) {
  g_return_if_fail(col >= 0 && col < cols_ && row >= 0 && row < rows_);
  std::string& cell = cells_[static_cast<std::size_t>(row) * cols_ + col];
  if (cell == text) return;
  cell = text;
  const GdkRectangle rect = cellRect(col, row);
  gtk_widget_queue_draw_area(widget_, rect.x, rect.y, rect.width, rect.height);
  stringGridWidgetCellChanged(widget_, col, row);
}

void StringGrid::Clear() { resize(0, 0); }

void StringGrid::resize(std::int32_t cols, std::int32_t rows) {
  std::vector<std::string> cells(static_cast<std::size_t>(cols) * rows);
  for (std::int32_t r = 0; r < std::min(rows, rows_); ++r)
    for (std::int32_t c = 0; c < std::min(cols, cols_); ++c)
      cells[static_cast<std::size_t>(r) * cols + c] = std::move(cells_[static_cast<std::size_t>(r) * cols_ + c]);
  cells_ = std::move(cells);
  cols_ = cols;
  rows_ = rows;
  gtk_widget_queue_draw(widget_);
  stringGridWidgetSizeChanged(widget_);
}

GdkRectangle StringGrid::cellRect(std::int32_t col, std::int32_t row) const {
  // One pixel of border, then cells whose last column and row of pixels is
  // the grid line between them and the next.
  return GdkRectangle{1 + col * kColWidth, 1 + row * rowHeight_, kColWidth, rowHeight_};
}

void StringGrid::onLookChanged(GtkWidget*, gpointer, gpointer self) {
  // The widget's Pango context follows the text's direction; layouts made
  // from it before are laid out again on demand. A new look (resolution, font
  // options) refits the board, which lays them out again too.
  static_cast<StringGrid*>(self)->layouts_.clear();
}

PangoLayout* StringGrid::cellLayout(const std::string& text) {
  constexpr std::size_t kMostLayouts = 64;
  if (const auto it = layouts_.find(text); it != layouts_.end()) return it->second.get();
  if (layouts_.size() >= kMostLayouts) layouts_.clear();
  PangoLayout* layout = gtk_widget_create_pango_layout(widget_, nullptr);
  pango_layout_set_font_description(layout, font_);
  const std::string shown = displayText(text);
  pango_layout_set_text(layout, shown.data(), static_cast<int>(shown.size()));
  return layouts_.emplace(text, GObjectPtr<PangoLayout>(layout)).first->second.get();
}

gboolean StringGrid::onWarmUp(gpointer self) {
  // Drawing the first text of a font Pango has only measured loads it whole,
  // on short threads of Pango's own that the drawing waits for. Done once the
  // empty grid is on the screen, the first letter that falls is drawn at once.
  auto* grid = static_cast<StringGrid*>(self);
  grid->warmUp_ = 0;
  PangoLayout* layout = gtk_widget_create_pango_layout(grid->widget_, "M");
  pango_layout_set_font_description(layout, grid->font_);
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  g_object_unref(layout);
  return G_SOURCE_REMOVE;
}

void StringGrid::paint(cairo_t* cr, const GdkRectangle& area) {
  ++paints_;
  if (paints_ == 1) warmUp_ = g_idle_add_full(G_PRIORITY_LOW, onWarmUp, this, nullptr);
  const ThemeColours colours = normalColours(widget_);
  GtkAllocation alloc;
  gtk_widget_get_allocation(widget_, &alloc);

  // Disabled or not, the board shows the normal colours: no cell is ever
  // highlighted and no focus frame is drawn.
  setSource(cr, colours.background);
  cairo_paint(cr);

  // Every line is one pixel wide on whole pixels, so each is filled as a
  // rectangle of pixels, which cairo hands to the X server as it is.
  cairo_set_source_rgb(cr, 0xC0 / 255.0, 0xC0 / 255.0, 0xC0 / 255.0);
  const int right = 1 + cols_ * kColWidth;
  const int bottom = 1 + rows_ * rowHeight_;
  // Only the lines that cross the area: the others would be clipped away.
  const auto crosses = [](int line, int from, int length) { return line >= from && line < from + length; };
  for (std::int32_t c = 1; c <= cols_; ++c)
    if (crosses(c * kColWidth, area.x, area.width)) cairo_rectangle(cr, c * kColWidth, 1, 1, bottom - 1);
  for (std::int32_t r = 1; r <= rows_; ++r)
    if (crosses(r * rowHeight_, area.y, area.height)) cairo_rectangle(cr, 1, r * rowHeight_, right - 1, 1);
  cairo_fill(cr);

  // A single-line border around the whole board.
  setSource(cr, colours.dark);
  cairo_rectangle(cr, 0, 0, alloc.width, 1);
  cairo_rectangle(cr, 0, alloc.height - 1, alloc.width, 1);
  cairo_rectangle(cr, 0, 1, 1, alloc.height - 2);
  cairo_rectangle(cr, alloc.width - 1, 1, 1, alloc.height - 2);
  cairo_fill(cr);

  setSource(cr, colours.text);
  for (std::int32_t r = 0; r < rows_; ++r) {
    for (std::int32_t c = 0; c < cols_; ++c) {
      const std::string& text = cells_[static_cast<std::size_t>(r) * cols_ + c];
      if (text.empty()) continue;
      const GdkRectangle rect = cellRect(c, r);
      GdkRectangle visible;
      if (!gdk_rectangle_intersect(&rect, &area, &visible)) continue;
      cairo_save(cr);
      // Clipped to the cell, inside its grid lines.
      cairo_rectangle(cr, rect.x, rect.y, rect.width - 1, rect.height - 1);
      cairo_clip(cr);
      cairo_move_to(cr, rect.x + kTextInset, rect.y + kTextInset);
      pango_cairo_show_layout(cr, cellLayout(text));
      cairo_restore(cr);
    }
  }
}

}  // namespace forms
