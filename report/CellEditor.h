// The in-place editor of a grid's cells.
//
// The grids show text only. A hidden single-line box of the same page is laid
// exactly over the grid's current cell when the user types on the grid or
// right-clicks it; it takes the keys, and its text goes back into the cell when
// the grid gets the focus again or leaves its cell. Esc closes it without
// writing. Up and Down write back and move the grid one row; Tab and Shift+Tab
// on the grid walk through every cell, fixed ones included.
//
// One editor serves any grid with a box of its own: the parser's report grid
// (box Text9) and the crawler's URL grid (box Text17) bind one each.
//
// Key codes are the platform's (Qt::Key): Enter is Qt::Key_Return or the
// keypad's Qt::Key_Enter, Esc Qt::Key_Escape, Up and Down the arrow keys.
// Character codes are Unicode code points. No handler consumes a key or a
// character: the grid and the box still see every one as usual.
#pragma once

#include "platform/Controls.h"
#include "platform/FlexGrid.h"

#include <QObject>
#include <QPointer>

class CellEditor : public QObject {
    Q_OBJECT
public:
    // Binds the grid's events (GotFocus, KeyDown, KeyPress, LeaveCell,
    // MouseDown) and the box's KeyDown. The editor is a child of the grid and
    // goes with it. The box should be hidden and lie in the grid's container.
    CellEditor(FlexGrid *grid, TextBox *box);

    FlexGrid *grid() const { return m_grid; }
    TextBox *box() const { return m_box; }

    // Closes the editor without writing its text anywhere, as Esc does but
    // without moving the focus: for when the grid's rows are replaced.
    void Discard();

    // Opens the editor over the grid's current cell. A code from 0 to 32 (the
    // control characters, Space, and the right-click's 32) shows the cell's
    // text with the caret at its end (after at most CaretLimit characters);
    // any other code shows just that character, the caret after it.
    static void MSFlexGridEdit(FlexGrid &grid, TextBox &edt, int keyAscii);

    // A key pressed in the editor box: Enter writes back, Esc closes without
    // writing, Up and Down write back and move the current row. The shift
    // state is not looked at.
    static void EditKeyCode(FlexGrid &grid, TextBox &edt, int keyCode, Qt::KeyboardModifiers shift);

    // When the box is visible, its text becomes the current cell's and the box
    // is hidden; otherwise nothing happens.
    static void WriteBack(FlexGrid &grid, TextBox &edt);

    // Tab on the grid: the next cell, row by row, from the last cell back to
    // (0, 0); with Shift the cell before, stopping at (0, 0).
    static void TabWalk(FlexGrid &grid, Qt::KeyboardModifiers shift);

    // Where the caret goes when the cell's own text is shown: after this many
    // characters, or at the end of a shorter text.
    static constexpr int CaretLimit = 1000;

private:
    void Grid_GotFocus();
    void Grid_KeyDown(int keyCode, Qt::KeyboardModifiers shift);
    void Grid_KeyPress(int keyAscii);
    void Grid_LeaveCell();
    void Grid_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, double x, double y);
    void Edt_KeyDown(int keyCode, Qt::KeyboardModifiers shift);

    QPointer<FlexGrid> m_grid;
    QPointer<TextBox> m_box;
};
