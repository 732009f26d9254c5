// What screen readers see of a FlexGrid: a table (Qt's accessible table
// interface) of Rows x Cols cells with their texts, the current cell as the
// focused cell while the grid has the focus, and the selection. Fixed rows
// are the column headers, fixed columns the row headers, of the cells below
// and beside them. The grid's name is its accessible name.
//
// Cells are made when asked for and kept until the grid's row or column count
// changes; a cell names its place (row, column), so a kept cell always tells
// what that place holds now.
#pragma once

class FlexGrid;

namespace FlexGridAccessible {
// Makes Qt's accessibility ask us for FlexGrid's interface; once per program.
void install();
// Tells assistive tools that the current cell of `grid` changed.
void currentCellChanged(FlexGrid *grid);
// Tells assistive tools that rows or columns of `grid` came or went.
void structureChanged(FlexGrid *grid);
} // namespace FlexGridAccessible
