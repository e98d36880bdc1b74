#include "forms/stringgrid_accessible.h"

#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

#include "forms/accessible_types.h"
#include "forms/announcer.h"
#include "forms/gobject_ptr.h"
#include "forms/gtypes.h"
#include "forms/stringgrid.h"

namespace forms {

namespace {

// The grid that a widget shows lives on the widget, under this key, from
// Attach to Detach.
GQuark gridKey() {
  static const GQuark key = g_quark_from_static_string("forms-string-grid");
  return key;
}

// The table that an assistive technology has asked for lives on its widget
// too, under this key, with a reference that goes with the widget.
GQuark tableKey() {
  static const GQuark key = g_quark_from_static_string("forms-string-grid-table");
  return key;
}

// --- the cells --------------------------------------------------------------

// A cell does not hold a reference on its table: the table holds its cells,
// and a cell whose table is gone (or which a resize replaced) is defunct.
// Its text is its name alone, with no text interface: a screen reader may
// keep the text it has read of an object for a while, and would then read the
// old letter of a cell that gets a new one meanwhile, as the next letter
// lands where the last was just typed; a name it reads anew.
struct FormsStringGridCell {
  AtkObject parent;
  AtkObject* table;
  std::int32_t col;
  std::int32_t row;
};
struct FormsStringGridCellClass {
  AtkObjectClass parent_class;
};

void cellComponentInit(AtkComponentIface* iface);
void cellTableCellInit(AtkTableCellIface* iface);

G_DEFINE_TYPE_WITH_CODE(FormsStringGridCell, forms_string_grid_cell, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, cellComponentInit)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_TABLE_CELL, cellTableCellInit))

using GridCell = FormsStringGridCell;

GridCell* asCell(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, forms_string_grid_cell_get_type(), GridCell);
}

// --- the table --------------------------------------------------------------

// The table's own state, kept in its instance private part because the type it
// derives from (gail's widget accessible) is only known at run time.
struct TablePrivate {
  std::vector<AtkObject*> cells;  // row after row
  std::int32_t cols = 0;
  std::int32_t rows = 0;
  guint idle = 0;  // the pending "visible-data-changed"
  // The cells changed since then, each with the text it had before, in the
  // order of their first change.
  std::vector<std::pair<AtkObject*, std::string>> changed;
  guint resized = 0;  // the pending look at the grid's new counts
  AtkObject* active = nullptr;  // the cell last made the active descendant
  bool focused = false;  // the focused state last told to listeners
  guint keyboard = 0;    // the pending look at the focused state
  // The window that holds the grid now, followed for the keyboard.
  SignalConnection windowActive;
  SignalConnection windowFocus;
};

gint tablePrivateOffset = 0;
gpointer tableParentClass = nullptr;
GType tableType();

TablePrivate* privateOf(AtkObject* table) {
  return static_cast<TablePrivate*>(G_STRUCT_MEMBER_P(table, tablePrivateOffset));
}

GtkWidget* widgetOf(AtkObject* table) { return gtk_accessible_get_widget(GTK_ACCESSIBLE(table)); }

StringGrid* gridOf(AtkObject* table) {
  GtkWidget* widget = widgetOf(table);
  return widget ? static_cast<StringGrid*>(g_object_get_qdata(G_OBJECT(widget), gridKey())) : nullptr;
}

AtkObject* newCell(AtkObject* table, std::int32_t col, std::int32_t row, const std::string& text) {
  auto* cell = static_cast<GridCell*>(g_object_new(forms_string_grid_cell_get_type(), nullptr));
  cell->table = table;
  cell->col = col;
  cell->row = row;
  AtkObject* object = ATK_OBJECT(cell);
  atk_object_set_role(object, ATK_ROLE_TABLE_CELL);
  // Named even when empty, so that the first letter already announces itself
  // as a change of name.
  atk_object_set_name(object, text.c_str());
  return object;
}

// Drops the cells and makes new ones for the grid's current counts, telling
// listeners (when `announce`) as GTK's tables tell them of a new model.
void rebuildCells(AtkObject* table, bool announce) {
  TablePrivate* p = privateOf(table);
  std::vector<AtkObject*> old = std::move(p->cells);
  p->changed.clear();
  p->active = nullptr;
  const std::int32_t oldCols = p->cols, oldRows = p->rows;
  p->cells.clear();
  for (std::size_t i = old.size(); i-- > 0;) {
    asCell(old[i])->table = nullptr;
    if (announce) g_signal_emit_by_name(table, "children-changed::remove", static_cast<guint>(i), old[i]);
    atk_object_notify_state_change(old[i], ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(old[i]);
  }

  StringGrid* grid = gridOf(table);
  p->cols = grid ? grid->ColCount() : 0;
  p->rows = grid ? grid->RowCount() : 0;
  p->cells.reserve(static_cast<std::size_t>(p->cols) * p->rows);
  for (std::int32_t r = 0; r < p->rows; ++r) {
    for (std::int32_t c = 0; c < p->cols; ++c) {
      p->cells.push_back(newCell(table, c, r, StringGrid::displayText(grid->Cells(c, r))));
      if (announce)
        g_signal_emit_by_name(table, "children-changed::add", static_cast<guint>(p->cells.size() - 1),
                              p->cells.back());
    }
  }
  if (!announce) return;
  if (p->rows > oldRows) g_signal_emit_by_name(table, "row-inserted", oldRows, p->rows - oldRows);
  if (p->rows < oldRows) g_signal_emit_by_name(table, "row-deleted", p->rows, oldRows - p->rows);
  if (p->cols > oldCols) g_signal_emit_by_name(table, "column-inserted", oldCols, p->cols - oldCols);
  if (p->cols < oldCols) g_signal_emit_by_name(table, "column-deleted", p->cols, oldCols - p->cols);
  g_signal_emit_by_name(table, "model-changed");
}

void updateCell(AtkObject* table, StringGrid& grid, std::int32_t col, std::int32_t row);

// Makes the cells follow the grid's counts, once they have changed. A new
// game clears the grid and then sets each count in turn, and ends at the size
// it started from: the cells are then kept, each given its new text, and only
// a board of another size gets new ones. Every cell an assistive technology
// has met stays in its bookkeeping for as long as it lives, so a cell made
// for every new game would be kept track of for the rest of the session.
void followCounts(AtkObject* table) {
  TablePrivate* p = privateOf(table);
  StringGrid* grid = gridOf(table);
  if (!grid || grid->ColCount() != p->cols || grid->RowCount() != p->rows) {
    rebuildCells(table, true);
    return;
  }
  for (std::int32_t r = 0; r < p->rows; ++r)
    for (std::int32_t c = 0; c < p->cols; ++c) updateCell(table, *grid, c, r);
}

gboolean onResized(gpointer table) {
  privateOf(ATK_OBJECT(table))->resized = 0;
  followCounts(ATK_OBJECT(table));
  return G_SOURCE_REMOVE;
}

// What reads the table first makes the cells follow any change of the counts.
void followSize(AtkObject* table) {
  TablePrivate* p = privateOf(table);
  if (!p->resized) return;
  g_source_remove(std::exchange(p->resized, 0));
  followCounts(table);
}

// The counts change several times in a row, from the same call: the cells
// follow as soon as anyone reads the table, or else before the loop handles
// anything else, a screen reader's questions included.
void sizeChanged(AtkObject* table) {
  TablePrivate* p = privateOf(table);
  if (!p->resized) p->resized = g_idle_add_full(G_PRIORITY_HIGH, onResized, table, nullptr);
}

// Whether the keys typed now act on the grid: its window has the keyboard
// and no other widget of the window has taken the focus.
bool hasKeyboard(AtkObject* table) {
  GtkWidget* widget = widgetOf(table);
  if (!widget || !gtk_widget_get_mapped(widget)) return false;
  GtkWidget* window = gtk_widget_get_toplevel(widget);
  if (!GTK_IS_WINDOW(window) || !gtk_window_is_active(GTK_WINDOW(window))) return false;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  return !focus || focus == widget;
}

// GTK tells a widget's focus to assistive technologies as the widget gets
// the keyboard; the grid never holds GTK's focus, since its window hands every
// key to its owner, so the table tells of its focused state itself whenever it
// changes: as its window gets or loses the keyboard, as another widget of the
// window takes the focus, as the grid is shown or hidden. A screen reader keeps
// the states it has read and follows them by these events only, and presents
// the active cell of a table it holds for focused. The keyboard may go back
// and forth as it moves between windows; the state is told once it has
// settled, when the loop next has nothing else to do.
gboolean tellFocus(gpointer data) {
  AtkObject* table = ATK_OBJECT(data);
  TablePrivate* p = privateOf(table);
  p->keyboard = 0;
  const bool focused = hasKeyboard(table);
  if (focused != p->focused) {
    p->focused = focused;
    atk_object_notify_state_change(table, ATK_STATE_FOCUSED, focused);
  }
  return G_SOURCE_REMOVE;
}

void onKeyboardMoved(gpointer table) {
  TablePrivate* p = privateOf(ATK_OBJECT(table));
  if (!p->keyboard) p->keyboard = g_idle_add(tellFocus, table);
}

void onWindowActive(GObject*, GParamSpec*, gpointer table) { onKeyboardMoved(table); }
void onWindowFocus(GtkWindow*, GtkWidget*, gpointer table) { onKeyboardMoved(table); }

// Follows the window that holds the grid, whichever it is now: the
// connections to the window held before go.
void onHierarchyChanged(GtkWidget* widget, GtkWidget*, gpointer table) {
  TablePrivate* p = privateOf(ATK_OBJECT(table));
  p->windowActive.disconnect();
  p->windowFocus.disconnect();
  GtkWidget* window = gtk_widget_get_toplevel(widget);
  if (GTK_IS_WINDOW(window)) {
    p->windowActive.connectObject(window, "notify::is-active", G_CALLBACK(onWindowActive), table);
    p->windowFocus.connectObject(window, "set-focus", G_CALLBACK(onWindowFocus), table);
  }
  onKeyboardMoved(table);
}

// The cell last given a text that came from no other cell of its column: a
// text that leaves one cell of a column and arrives in another has only
// moved, as the letters fall, and is no news. Null when no text is new.
AtkObject* newestCell(const TablePrivate& p) {
  for (auto it = p.changed.rbegin(); it != p.changed.rend(); ++it) {
    const gchar* text = atk_object_get_name(it->first);
    if (!text || !*text) continue;
    bool moved = false;
    for (const auto& [other, before] : p.changed)
      moved = moved || (other != it->first && asCell(other)->col == asCell(it->first)->col && before == text);
    if (!moved) return it->first;
  }
  return nullptr;
}

gboolean emitVisibleDataChanged(gpointer data) {
  AtkObject* table = ATK_OBJECT(data);
  TablePrivate* p = privateOf(table);
  p->idle = 0;
  g_signal_emit_by_name(table, "visible-data-changed");
  AtkObject* newest = newestCell(*p);
  p->changed.clear();
  const gchar* text = newest ? atk_object_get_name(newest) : nullptr;
  if (!text || !*text || !hasKeyboard(table)) return G_SOURCE_REMOVE;
  // The cell that was last given a text is the one to look at: a screen
  // reader breaks off what it was saying and reads it out, so at any pace it
  // keeps up with the grid. Its column follows, spoken once the cell has
  // been. A screen reader reads nothing when the active descendant is the
  // one it had already, though with a new text. One that listens to
  // announcements (Orca 46 on) reads the new name of the cell it is on by
  // itself, and is told of the cell again in case it has gone elsewhere
  // meanwhile; to an older one, which reads neither, the text is announced.
  // The column is announced in turn: a screen reader that sorts its events
  // would otherwise say it before the new name of a cell that it is on.
  const std::string column = "colonna " + std::to_string(asCell(newest)->col + 1);
  if (newest == p->active && !announcementsHeard()) {
    announce(widgetOf(table), text);
  } else {
    p->active = newest;
    g_signal_emit_by_name(table, "active-descendant-changed", newest);
  }
  announce(widgetOf(table), column, Politeness::inTurn);
  return G_SOURCE_REMOVE;
}

void updateCell(AtkObject* table, StringGrid& grid, std::int32_t col, std::int32_t row) {
  TablePrivate* p = privateOf(table);
  if (col < 0 || col >= p->cols || row < 0 || row >= p->rows) return;
  AtkObject* cell = p->cells[static_cast<std::size_t>(row) * p->cols + col];
  const std::string text = StringGrid::displayText(grid.Cells(col, row));
  const gchar* oldName = atk_object_get_name(cell);
  const std::string old = oldName ? oldName : "";
  if (old == text) return;
  // The new text is told as the cell's new name only. A screen reader works
  // through every event in turn, and with a text change too for each letter
  // that moves, the events of a fast game outrun it: it falls behind and
  // reads the newest letter when it has already moved on.
  bool seen = false;
  for (const auto& entry : p->changed) seen = seen || entry.first == cell;
  if (!seen) p->changed.emplace_back(cell, old);
  atk_object_set_name(cell, text.c_str());
  // A tick changes many cells at once; listeners hear of the new picture once.
  if (!p->idle) p->idle = g_idle_add(emitVisibleDataChanged, table);
}

void onCellChanged(GtkWidget*, gint col, gint row, gpointer data) {
  AtkObject* table = ATK_OBJECT(data);
  StringGrid* grid = gridOf(table);
  if (!grid) return;
  followSize(table);
  updateCell(table, *grid, col, row);
}

void onSizeChanged(GtkWidget*, gpointer table) { sizeChanged(ATK_OBJECT(table)); }

// --- cell: AtkObject ----------------------------------------------------------

AtkObject* cellGetParent(AtkObject* object) { return asCell(object)->table; }

gint cellGetIndexInParent(AtkObject* object) {
  GridCell* cell = asCell(object);
  if (!cell->table) return -1;
  return cell->row * privateOf(cell->table)->cols + cell->col;
}

AtkStateSet* cellRefStateSet(AtkObject* object) {
  AtkStateSet* set = ATK_OBJECT_CLASS(forms_string_grid_cell_parent_class)->ref_state_set(object);
  GridCell* cell = asCell(object);
  GtkWidget* widget = cell->table ? widgetOf(cell->table) : nullptr;
  if (!widget) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  atk_state_set_add_state(set, ATK_STATE_TRANSIENT);
  atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
  // The board is drawn as a readable board whatever GTK's sensitivity of its
  // widget, and a cell that does not say it is enabled is read out as grayed.
  atk_state_set_add_state(set, ATK_STATE_ENABLED);
  atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  if (gtk_widget_get_visible(widget)) atk_state_set_add_state(set, ATK_STATE_VISIBLE);
  if (gtk_widget_get_mapped(widget)) atk_state_set_add_state(set, ATK_STATE_SHOWING);
  return set;
}

void forms_string_grid_cell_class_init(FormsStringGridCellClass* klass) {
  auto* atk_class = ATK_OBJECT_CLASS(klass);
  atk_class->get_parent = cellGetParent;
  atk_class->get_index_in_parent = cellGetIndexInParent;
  atk_class->ref_state_set = cellRefStateSet;
}

// --- cell: AtkComponent -----------------------------------------------------------

void cellGetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type) {
  *x = *y = *width = *height = 0;
  GridCell* cell = asCell(component);
  GtkWidget* widget = cell->table ? widgetOf(cell->table) : nullptr;
  StringGrid* grid = cell->table ? gridOf(cell->table) : nullptr;
  if (!widget || !grid || !gtk_widget_get_realized(widget)) return;
  const GdkRectangle rect = grid->cellRect(cell->col, cell->row);
  gint originX = 0, originY = 0;
  if (type != ATK_XY_PARENT) {
    gdk_window_get_origin(gtk_widget_get_window(widget), &originX, &originY);
    if (type == ATK_XY_WINDOW) {
      gint topX = 0, topY = 0;
      gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(widget)), &topX, &topY);
      originX -= topX;
      originY -= topY;
    }
  }
  *x = originX + rect.x;
  *y = originY + rect.y;
  *width = rect.width;
  *height = rect.height;
}

void forms_string_grid_cell_init(FormsStringGridCell*) {}

void cellComponentInit(AtkComponentIface* iface) { iface->get_extents = cellGetExtents; }

// --- cell: AtkTableCell -----------------------------------------------------------

gboolean cellGetPosition(AtkTableCell* tableCell, gint* row, gint* column) {
  GridCell* cell = asCell(tableCell);
  *row = cell->row;
  *column = cell->col;
  return cell->table != nullptr;
}

gint cellGetSpan(AtkTableCell*) { return 1; }

gboolean cellGetRowColumnSpan(AtkTableCell* tableCell, gint* row, gint* column, gint* rowSpan, gint* colSpan) {
  *rowSpan = *colSpan = 1;
  return cellGetPosition(tableCell, row, column);
}

AtkObject* cellGetTable(AtkTableCell* tableCell) {
  AtkObject* table = asCell(tableCell)->table;
  return table ? ATK_OBJECT(g_object_ref(table)) : nullptr;
}

void cellTableCellInit(AtkTableCellIface* cell) {
  cell->get_position = cellGetPosition;
  cell->get_column_span = cellGetSpan;
  cell->get_row_span = cellGetSpan;
  cell->get_row_column_span = cellGetRowColumnSpan;
  cell->get_table = cellGetTable;
}

// --- table: AtkObject --------------------------------------------------------------

void tableInitialize(AtkObject* object, gpointer data) {
  ATK_OBJECT_CLASS(tableParentClass)->initialize(object, data);
  atk_object_set_role(object, ATK_ROLE_TABLE);
  g_object_set_qdata_full(G_OBJECT(data), tableKey(), g_object_ref(object), g_object_unref);
  GtkWidget* widget = GTK_WIDGET(data);
  // The table follows the grid's own signals on its widget for as long as both live.
  g_signal_connect_object(widget, "cell-changed", G_CALLBACK(onCellChanged), object, GConnectFlags(0));
  g_signal_connect_object(widget, "size-changed", G_CALLBACK(onSizeChanged), object, GConnectFlags(0));
  rebuildCells(object, false);
  g_signal_connect_object(widget, "hierarchy-changed", G_CALLBACK(onHierarchyChanged), object, G_CONNECT_AFTER);
  for (const char* signal : {"map", "unmap"})
    g_signal_connect_object(widget, signal, G_CALLBACK(onKeyboardMoved), object,
                            GConnectFlags(G_CONNECT_SWAPPED | G_CONNECT_AFTER));
  onHierarchyChanged(widget, nullptr, object);
}

gint tableGetNChildren(AtkObject* object) {
  followSize(object);
  return static_cast<gint>(privateOf(object)->cells.size());
}

AtkObject* tableRefChild(AtkObject* object, gint index) {
  followSize(object);
  const TablePrivate* p = privateOf(object);
  if (index < 0 || static_cast<std::size_t>(index) >= p->cells.size()) return nullptr;
  return ATK_OBJECT(g_object_ref(p->cells[static_cast<std::size_t>(index)]));
}

void tableInstanceInit(GTypeInstance* instance, gpointer) {
  new (G_STRUCT_MEMBER_P(instance, tablePrivateOffset)) TablePrivate();
}

void tableFinalize(GObject* object) {
  AtkObject* table = ATK_OBJECT(object);
  TablePrivate* p = privateOf(table);
  if (p->idle) g_source_remove(p->idle);
  if (p->resized) g_source_remove(p->resized);
  if (p->keyboard) g_source_remove(p->keyboard);
  for (AtkObject* cell : p->cells) {
    asCell(cell)->table = nullptr;
    g_object_unref(cell);
  }
  p->~TablePrivate();
  G_OBJECT_CLASS(tableParentClass)->finalize(object);
}

// A grid's window hands every key to its owner, whichever widget GTK calls
// focused, so the grid is focused for assistive technologies while its
// window has the keyboard. The state answered is the one last told
// (tellFocus tells each change once it has settled): a screen reader keeps
// what it reads and corrects it by the events alone, so one that asked while
// the keyboard went away and straight back would otherwise keep a board
// without the focus, and say none of its letters.
AtkStateSet* tableRefStateSet(AtkObject* object) {
  AtkStateSet* set = ATK_OBJECT_CLASS(tableParentClass)->ref_state_set(object);
  atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
  if (privateOf(object)->focused && widgetOf(object)) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  return set;
}

void tableClassInit(gpointer klass, gpointer) {
  tableParentClass = g_type_class_peek_parent(klass);
  g_type_class_adjust_private_offset(klass, &tablePrivateOffset);
  G_OBJECT_CLASS(klass)->finalize = tableFinalize;
  auto* atk_class = ATK_OBJECT_CLASS(klass);
  atk_class->initialize = tableInitialize;
  atk_class->get_n_children = tableGetNChildren;
  atk_class->ref_child = tableRefChild;
  atk_class->ref_state_set = tableRefStateSet;
}

// --- table: AtkTable -----------------------------------------------------------------

AtkObject* tableRefAt(AtkTable* table, gint row, gint column) {
  followSize(ATK_OBJECT(table));
  const TablePrivate* p = privateOf(ATK_OBJECT(table));
  if (row < 0 || row >= p->rows || column < 0 || column >= p->cols) return nullptr;
  return ATK_OBJECT(g_object_ref(p->cells[static_cast<std::size_t>(row) * p->cols + column]));
}

gint tableGetIndexAt(AtkTable* table, gint row, gint column) {
  followSize(ATK_OBJECT(table));
  const TablePrivate* p = privateOf(ATK_OBJECT(table));
  if (row < 0 || row >= p->rows || column < 0 || column >= p->cols) return -1;
  return row * p->cols + column;
}

gint tableGetColumnAtIndex(AtkTable* table, gint index) {
  followSize(ATK_OBJECT(table));
  const TablePrivate* p = privateOf(ATK_OBJECT(table));
  if (index < 0 || static_cast<std::size_t>(index) >= p->cells.size()) return -1;
  return index % p->cols;
}

gint tableGetRowAtIndex(AtkTable* table, gint index) {
  followSize(ATK_OBJECT(table));
  const TablePrivate* p = privateOf(ATK_OBJECT(table));
  if (index < 0 || static_cast<std::size_t>(index) >= p->cells.size()) return -1;
  return index / p->cols;
}

gint tableGetNColumns(AtkTable* table) {
  followSize(ATK_OBJECT(table));
  return privateOf(ATK_OBJECT(table))->cols;
}
gint tableGetNRows(AtkTable* table) {
  followSize(ATK_OBJECT(table));
  return privateOf(ATK_OBJECT(table))->rows;
}
gint tableGetExtent(AtkTable*, gint, gint) { return 1; }

void tableInterfaceInit(gpointer iface, gpointer) {
  auto* table = static_cast<AtkTableIface*>(iface);
  table->ref_at = tableRefAt;
  table->get_index_at = tableGetIndexAt;
  table->get_column_at_index = tableGetColumnAtIndex;
  table->get_row_at_index = tableGetRowAtIndex;
  table->get_n_columns = tableGetNColumns;
  table->get_n_rows = tableGetNRows;
  table->get_column_extent_at = tableGetExtent;
  table->get_row_extent_at = tableGetExtent;
}

// The table derives from the accessible type that every widget has, so it
// keeps that type's place in the tree, states and extents. Without an
// accessibility module (GTK 2) there is no such type, and no table. The
// parent is known only at run time, so the type is registered by hand rather
// than with G_DEFINE_TYPE.
GType tableType() {
  // Until a module gives widgets their accessible type there is nothing to
  // derive from (GTK 2); the module may be loaded later, when a desktop turns
  // accessibility on.
  static GType type = G_TYPE_INVALID;
  if (type != G_TYPE_INVALID) return type;
  const GType parent = widgetAccessibleType();
  if (parent == G_TYPE_INVALID) return G_TYPE_INVALID;
  GTypeQuery query;
  g_type_query(parent, &query);
  GTypeInfo info{};
  info.class_size = static_cast<guint16>(query.class_size);
  info.class_init = tableClassInit;
  info.instance_size = static_cast<guint16>(query.instance_size);
  info.instance_init = tableInstanceInit;
  type = g_type_register_static(parent, g_intern_static_string("FormsStringGridAccessible"), &info, GTypeFlags(0));
  tablePrivateOffset = g_type_add_instance_private(type, sizeof(TablePrivate));
  const GInterfaceInfo tableInfo{tableInterfaceInit, nullptr, nullptr};
  g_type_add_interface_static(type, ATK_TYPE_TABLE, &tableInfo);
  return type;
}

AtkObject* tableFor(StringGrid& grid) {
  return static_cast<AtkObject*>(g_object_get_qdata(G_OBJECT(grid.widget()), tableKey()));
}

}  // namespace

void registerStringGridAccessible() {
  static bool registered = false;
  if (registered || tableType() == G_TYPE_INVALID) return;
  useAccessibleType(stringGridWidgetGetType(), tableType());
  registered = true;
}

void stringGridAccessibleAttach(StringGrid& grid) { g_object_set_qdata(G_OBJECT(grid.widget()), gridKey(), &grid); }

void stringGridAccessibleDetach(StringGrid& grid) {
  // What is left of the grid is its widget, with nothing to show.
  g_object_set_qdata(G_OBJECT(grid.widget()), gridKey(), nullptr);
  if (AtkObject* table = tableFor(grid)) {
    TablePrivate* p = privateOf(table);
    if (p->resized) g_source_remove(std::exchange(p->resized, 0));
    rebuildCells(table, true);
  }
}

}  // namespace forms
