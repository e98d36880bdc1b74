#pragma once
// The string grid as an assistive technology sees it: a table of ColCount x
// RowCount cells, each named by its text, that announces its changes the way
// GTK's own tables do. It exists only when GTK's accessibility module (gail)
// is loaded, as a desktop with accessibility turned on loads it; without it
// nothing here costs anything.
#include <cstdint>

namespace forms {

class StringGrid;

// Makes the grid widgets' accessible objects ours; does nothing while no
// accessibility module is loaded, so it is called again whenever a window is built.
void registerStringGridAccessible();

// The grid tells its accessible object (if one has been asked for) about itself
// and its changes through these.
void stringGridAccessibleAttach(StringGrid& grid);
void stringGridAccessibleDetach(StringGrid& grid);
void stringGridAccessibleCellChanged(StringGrid& grid, std::int32_t col, std::int32_t row);
void stringGridAccessibleSizeChanged(StringGrid& grid);

}  // namespace forms
