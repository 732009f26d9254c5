// A grid of text cells with fixed rows and columns, as the windows' flex grids.
//
// What it reproduces: Rows, Cols, FixedRows and FixedCols (2, 2, 1 and 1 at
// creation); TextMatrix; the current cell (Row, Col, Text) and the selection
// that the mouse and the keyboard make (RowSel, ColSel); AddItem with cell
// texts separated by tabs, appended or inserted at an index; RemoveItem;
// Clear, which empties every cell and its colour and keeps the counts; column
// widths in twips (a fractional width rounded to the nearest whole twip, a half
// to the even neighbour, kept as set even when wider than the grid); one row
// height for all rows; MouseRow and MouseCol, the cell under the pointer (a
// pointer beyond the last row or column counts as over it); ColPos, RowPos,
// CellLeft and CellTop as shown, after scrolling, measured from the grid's own
// left and top edges; CellBackColor of the current cell; Redraw; and the events
// GotFocus, KeyDown, KeyPress, LeaveCell, EnterCell, MouseDown, MouseMove,
// Click and DblClick.
//
// Fixed rows and columns are drawn grey and stay in place when the grid
// scrolls (by whole rows and columns). They are ordinary cells for TextMatrix,
// the current cell and code: Row and Col may be set to them. To the mouse they
// are headers: a click on a fixed row's cell selects that column from the
// first non-fixed row down, a click on a fixed column's cell that row, a click
// on the corner every cell; the arrow keys move only among non-fixed cells.
// Only the left button moves the current cell.
//
// Keys: KeyDown carries a Qt::Key code and the modifiers, before the grid's own
// handling; Tab and Shift+Tab are kept by the grid (they do not move the focus)
// and arrive as Qt::Key_Tab, Shift+Tab with Qt::ShiftModifier; the grid itself
// does nothing with them. KeyPress carries the character typed (13 for Enter,
// 8 for Backspace, 27 for Esc, 32 for Space), after KeyDown and the grid's own
// handling; Tab and Delete type no character.
//
// Positions and sizes are twips (15 a pixel). LeaveCell is emitted before the
// current cell changes (Row and Col still give the cell being left), EnterCell
// after; setting Row or Col in code emits both too and scrolls the new current
// cell into view. A count or index out of range is refused: setters return
// false and change nothing, getters give an empty text or 0.
//
// What it leaves out, since no window uses it: sorting, merged cells, word
// wrap, pictures, per-cell fonts and alignment, row heights of their own,
// resizing columns with the mouse, and the hierarchical bands.
//
// For speed, the model (FlexGridModel.h) keeps an index of the texts of chosen
// columns and of the rows whose status is "Pending", so that FindRow,
// Contains, FirstPendingRow and PendingCount give the answers of a scan from
// the top without scanning. RemoveRows takes many rows out in one
// pass, where RemoveItem one by one would move the rows below each time. With
// Redraw off nothing repaints and the grid's view does no work per change;
// switching it on refreshes once.
//
// Screen readers see the grid as a table of its cells (FlexGridAccessible.h).
//
// Mouse events arrive on viewport(), which covers the grid's area less its
// scroll bars (the grid has no border, so viewport and grid coordinates agree).
#pragma once

#include "Twips.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class FlexGridModel;

class FlexGrid : public Twip<QAbstractScrollArea> {
    Q_OBJECT
public:
    explicit FlexGrid(QWidget *parent = nullptr);
    ~FlexGrid() override;

    // Counts. Rows and Cols may not go below the fixed counts, and the fixed
    // counts not above Rows and Cols. Setting a fixed count puts the current
    // cell on the first non-fixed cell, as a new grid has it. The current cell
    // keeps its row and column numbers when rows come or go; when its row or
    // column goes away it moves to the last one, without LeaveCell or EnterCell.
    int Rows() const;
    bool SetRows(int rows);
    int Cols() const;
    bool SetCols(int cols);
    int FixedRows() const { return m_fixedRows; }
    bool SetFixedRows(int rows);
    int FixedCols() const { return m_fixedCols; }
    bool SetFixedCols(int cols);

    // Cells.
    QString TextMatrix(int row, int col) const;
    bool SetTextMatrix(int row, int col, const QString &text);
    // A new row whose cells are the tab-separated parts of item, from column
    // 0 on; appended (index -1) or inserted before row index (from FixedRows
    // to Rows).
    bool AddItem(const QString &item, int index = -1);
    // Removes a non-fixed row; the last non-fixed row stays.
    bool RemoveItem(int row);
    // Removes the non-fixed rows given (any order, repeats ignored) at once,
    // as RemoveItem on each from the bottom up would: when they are every
    // non-fixed row, the first of them stays. The model tells its listeners
    // of one run of adjacent rows at a time, from the bottom up. Refused
    // (false, nothing removed) when a row is fixed or out of range.
    bool RemoveRows(std::vector<int> rows);
    void Clear();
    // Puts `cells` into `row` from column 0 on; cells beyond the last column
    // are dropped, the row's other cells stay.
    void SetRowTexts(int row, const QStringList &cells);
    // The list rule of the windows: fills the blank last row with cells from
    // column 0 on, then appends a new blank row.
    void GridListAppend(const QStringList &cells);

    // The current cell and the selection (Row..RowSel x Col..ColSel, either
    // way round). Setting Row or Col collapses the selection onto the cell.
    int Row() const { return m_row; }
    bool SetRow(int row);
    int Col() const { return m_col; }
    bool SetCol(int col);
    int RowSel() const { return m_rowSel; }
    bool SetRowSel(int row);
    int ColSel() const { return m_colSel; }
    bool SetColSel(int col);
    // The rows of the selection, ascending.
    QList<int> SelectedRows() const;
    QString Text() const;
    bool SetText(const QString &text);
    int CellLeft() const;
    int CellTop() const;
    int CellWidth() const;
    int CellHeight() const;
    // The current cell's colour (the fixed grey or white when none was set).
    QColor CellBackColor() const;
    bool SetCellBackColor(const QColor &color);

    // Column widths and row heights, twips.
    int ColWidth(int col) const;
    bool SetColWidth(int col, double twips);
    int RowHeight(int row) const;
    // Distance from the grid's left edge to the column's left edge, and from
    // its top edge to the row's top edge, as shown (after scrolling).
    int ColPos(int col) const;
    int RowPos(int row) const;
    // The cell under the pointer at the last mouse event (-1 in an empty grid).
    int MouseRow() const { return m_mouseRow; }
    int MouseCol() const { return m_mouseCol; }
    // The first non-fixed row and column on show.
    int TopRow() const;
    int LeftCol() const;

    bool Redraw() const { return m_redraw; }
    void SetRedraw(bool redraw);

    // Indexes (see FlexGridModel.h). FindRow gives the first row at or below
    // fromRow whose cell in col is exactly text, or -1; an unindexed column is
    // scanned. The status column's status text (at first "Pending") is the
    // one that FirstPendingRow (below the fixed rows) and PendingCount (every
    // row) look for.
    void SetIndexedColumn(int col);
    // The status of a row that a window's loop has yet to take.
    static QString Pending() { return QStringLiteral("Pending"); }
    void SetStatusColumn(int col, const QString &statusText = Pending());
    int FindRow(int col, const QString &text, int fromRow = 0) const;
    bool Contains(int col, const QString &text) const;
    int CountText(int col, const QString &text) const;
    int FirstPendingRow() const;
    int PendingCount() const;

    const FlexGridModel *model() const { return m_model; }

signals:
    void GotFocus();
    void KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void KeyPress(int charCode);
    void LeaveCell();
    void EnterCell();
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, double x, double y);
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, double x, double y);
    void Click();
    void DblClick();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class AccessibleFlexGrid; // the selection and the cell under a point
    bool validRow(int row) const { return row >= 0 && row < Rows(); }
    bool validCol(int col) const { return col >= 0 && col < Cols(); }
    void moveCurrent(int row, int col);
    void clampCurrent();
    void ensureVisible(int row, int col);
    void structureChanged(int fromRow = 0);
    void rowChanged(int row);
    void cellsChanged();
    int lastRowOnShow() const;
    void updateScrollBars();
    void updateRowHeight();
    void rebuildColumnStarts();
    int colPixels(int col) const;
    int fixedWidthPixels() const;
    int fixedHeightPixels() const;
    int rowY(int row) const;
    int colX(int col) const;
    int rowAtY(int y) const;
    int colAtX(int x) const;
    void trackMouse(const QPoint &pos);
    void pressAt(QMouseEvent *event);
    void extendSelectionTo(int row, int col);
    bool isSelected(int row, int col) const;

    FlexGridModel *m_model;
    int m_fixedRows = 1;
    int m_fixedCols = 1;
    int m_row = 1;
    int m_col = 1;
    int m_rowSel = 1;
    int m_colSel = 1;
    int m_mouseRow = 0;
    int m_mouseCol = 0;
    bool m_redraw = true;
    bool m_refreshPending = false; // while redraw is off: something on show changed
    bool m_scrollPending = false;  // while redraw is off: rows or columns came or went
    bool m_leftPressed = false;
    int m_rowPixels = 20;
    std::vector<int> m_colWidth;  // twips, as set
    std::vector<int> m_colStart;  // pixels from the first column's left edge, Cols + 1 entries
};
