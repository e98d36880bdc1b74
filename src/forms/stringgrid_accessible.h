#pragma once
// The string grid as an assistive technology sees it: a table of ColCount x
// RowCount cells, each named by its text, that announces its changes the way
// GTK's own tables do. It exists only when GTK's accessibility module (gail)
// is loaded, as a desktop with accessibility turned on loads it; without it
// nothing here costs anything.
namespace forms {

class StringGrid;

// Makes the grid widgets' accessible objects ours; does nothing while no
// accessibility module is loaded, so it is called again whenever a window is built.
void registerStringGridAccessible();

// A grid is known to its accessible object (if one has been asked for) from
// Attach to Detach; the accessible object follows the grid's changes through
// its widget's signals.
void stringGridAccessibleAttach(StringGrid& grid);
void stringGridAccessibleDetach(StringGrid& grid);

}  // namespace forms
