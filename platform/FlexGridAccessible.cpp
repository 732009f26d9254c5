/*
 * Shows each FlexGrid to screen readers as a table whose children are its cells, numbered row by
 * row (index = row × Cols + column). A factory, installed once, makes an AccessibleFlexGrid for
 * each FlexGrid widget. That interface makes AccessibleCell objects only when cellAt asks for
 * them, registers them with QAccessible and keeps their ids in a hash by place. It drops them all
 * when the row or column counts change or a model change arrives. Cells keep a guarded pointer to
 * the grid and read text, geometry and selection from it on each call; currentCellChanged and
 * structureChanged announce focus moves and resets while an assistive client is active.
 */
#include "FlexGridAccessible.h"

#include "FlexGrid.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

// The grid's interface. A friend of FlexGrid for its selection and the cell
// under a point.
class AccessibleFlexGrid : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit AccessibleFlexGrid(FlexGrid *grid) : QAccessibleWidget(grid, QAccessible::Table) {}
    // The hash holds only ids, so each registered cell is deleted through QAccessible here.
    ~AccessibleFlexGrid() override { clearCells(); }

    FlexGrid *grid() const { return static_cast<FlexGrid *>(widget()); }

    // Hands out the table side of this object; any other interface type is left to
    // QAccessibleWidget.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // ---- QAccessibleInterface: the cells are the children, row by row.
    int childCount() const override { return grid()->Rows() * grid()->Cols(); }
    // The index is turned into a place by dividing by Cols: with 3 columns, index 7 is row 2,
    // column 1. The cols == 0 test keeps an empty grid from dividing by zero.
    QAccessibleInterface *child(int index) const override
    {
        const int cols = grid()->Cols();
        if (index < 0 || cols == 0 || index >= childCount())
            return nullptr;
        return cellAt(index / cols, index % cols);
    }
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    // The current cell counts as the focused child only while the grid itself has keyboard focus.
    QAccessibleInterface *focusChild() const override
    {
        if (!grid()->hasFocus())
            return nullptr;
        return cellAt(grid()->Row(), grid()->Col());
    }

    // ---- QAccessibleTableInterface
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int rowCount() const override { return grid()->Rows(); }
    int columnCount() const override { return grid()->Cols(); }
    // Only row 0 names a column, and only when there is a fixed row; rowDescription does the same
    // with column 0.
    QString columnDescription(int column) const override
    {
        return grid()->FixedRows() > 0 ? grid()->TextMatrix(0, column) : QString();
    }
    QString rowDescription(int row) const override
    {
        return grid()->FixedCols() > 0 ? grid()->TextMatrix(row, 0) : QString();
    }
    // The counts are the sizes of the full lists, so each one builds those lists.
    int selectedCellCount() const override { return int(selectedCells().size()); }
    QList<QAccessibleInterface *> selectedCells() const override;
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override { return selectedColumns().contains(column); }
    bool isRowSelected(int row) const override { return selectedRows().contains(row); }
    // The selection belongs to the user's mouse and keys.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // The next cellAt then makes fresh cells at the current counts.
    void modelChange(QAccessibleTableModelChangeEvent *) override { clearCells(); }

    // AccessibleCell is no friend of FlexGrid, so it reaches the grid's private isSelected through
    // this friend.
    bool isSelected(int row, int col) const { return grid()->isSelected(row, col); }

private:
    // Const because const cellAt calls it; m_cells is mutable for that reason.
    void clearCells() const
    {
        for (const QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
        m_cells.clear();
    }

    // Cells made so far, by place, for the counts they were made at.
    mutable QHash<QPair<int, int>, QAccessible::Id> m_cells;
    // Starting at -1 makes the first cellAt record the real counts.
    mutable int m_cellsRows = -1;
    mutable int m_cellsCols = -1;
};

namespace {

// A place (row, column) in a grid rather than a copy of its text. object() is null since a cell is
// no QObject.
class AccessibleCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    AccessibleCell(FlexGrid *grid, int row, int col) : m_grid(grid), m_row(row), m_col(col) {}

    // Only upper bounds are checked, since cellAt never makes a cell at a negative place. When the
    // grid is deleted the QPointer turns null and the cell turns invalid.
    bool isValid() const override { return m_grid && m_row < m_grid->Rows() && m_col < m_grid->Cols(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_grid); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    // Name and Value both give the cell's text; every other kind of text is empty.
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value))
            return QString();
        return m_grid->TextMatrix(m_row, m_col);
    }
    void setText(QAccessible::Text, const QString &) override {}

    // ColPos and RowPos are twips from the grid's edges after scrolling; they become pixels and
    // are mapped from the viewport to the screen.
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        const QPoint topLeft(Twips::toPixels(m_grid->ColPos(m_col)), Twips::toPixels(m_grid->RowPos(m_row)));
        const QSize size(Twips::toPixels(m_grid->ColWidth(m_col)), Twips::toPixels(m_grid->RowHeight(m_row)));
        return QRect(m_grid->viewport()->mapToGlobal(topLeft), size);
    }

    // The fixed-row test comes first, so a corner cell in both a fixed row and a fixed column is a
    // column header.
    QAccessible::Role role() const override
    {
        if (isValid() && m_row < m_grid->FixedRows())
            return QAccessible::ColumnHeader;
        if (isValid() && m_col < m_grid->FixedCols())
            return QAccessible::RowHeader;
        return QAccessible::Cell;
    }

    // A valid cell is focusable and selectable but read-only, as setText does nothing. active
    // marks the current cell whether the grid has focus or not.
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        s.readOnly = true;
        const bool current = m_row == m_grid->Row() && m_col == m_grid->Col();
        s.focused = current && m_grid->hasFocus();
        s.active = current;
        s.selected = gridInterface()->isSelected(m_row, m_col);
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        return nullptr;
    }

    // ---- QAccessibleTableCellInterface
    bool isSelected() const override { return isValid() && gridInterface()->isSelected(m_row, m_col); }
    // A cell below the fixed rows lists its column's cell in every fixed row; a cell in a fixed
    // row lists none. rowHeaderCells does the same with the fixed columns.
    QList<QAccessibleInterface *> columnHeaderCells() const override
    {
        QList<QAccessibleInterface *> cells;
        if (isValid() && m_row >= m_grid->FixedRows()) {
            for (int row = 0; row < m_grid->FixedRows(); ++row)
                cells.append(gridInterface()->cellAt(row, m_col));
        }
        return cells;
    }
    QList<QAccessibleInterface *> rowHeaderCells() const override
    {
        QList<QAccessibleInterface *> cells;
        if (isValid() && m_col >= m_grid->FixedCols()) {
            for (int col = 0; col < m_grid->FixedCols(); ++col)
                cells.append(gridInterface()->cellAt(m_row, col));
        }
        return cells;
    }
    int columnIndex() const override { return m_col; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    // The factory below makes every FlexGrid's interface.
    AccessibleFlexGrid *gridInterface() const
    {
        // The cast holds because the factory below makes this type for every FlexGrid.
        return static_cast<AccessibleFlexGrid *>(QAccessible::queryAccessibleInterface(m_grid));
    }

    QPointer<FlexGrid> m_grid;
    int m_row;
    int m_col;
};

// Qt asks each installed factory by class name; anything other than a FlexGrid widget gets null,
// so other factories can answer.
QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == QLatin1String("FlexGrid") && object && object->isWidgetType())
        return new AccessibleFlexGrid(static_cast<FlexGrid *>(object));
    return nullptr;
}

} // namespace

// Each place gets one cell, made when first asked for and reused, so a client sees the same
// interface for a place until the counts change. After SetRows takes Rows from 5 to 4, the next
// call clears every kept cell and records 4.
QAccessibleInterface *AccessibleFlexGrid::cellAt(int row, int column) const
{
    if (row < 0 || column < 0 || row >= grid()->Rows() || column >= grid()->Cols())
        return nullptr;
    // Rows or columns came or went: the kept cells may name places that are gone.
    if (m_cellsRows != grid()->Rows() || m_cellsCols != grid()->Cols()) {
        clearCells();
        m_cellsRows = grid()->Rows();
        m_cellsCols = grid()->Cols();
    }
    const QPair<int, int> place(row, column);
    auto it = m_cells.constFind(place);
    if (it == m_cells.constEnd()) {
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(new AccessibleCell(grid(), row, column));
        it = m_cells.insert(place, id);
    }
    return QAccessible::accessibleInterface(it.value());
}

// The inverse of child(): row 2, column 1 in a grid of 3 columns gives 7. Cells of another table
// give -1.
int AccessibleFlexGrid::indexOfChild(const QAccessibleInterface *child) const
{
    const QAccessibleTableCellInterface *cell =
        child ? const_cast<QAccessibleInterface *>(child)->tableCellInterface() : nullptr;
    if (!cell || child->parent() != this)
        return -1;
    return cell->rowIndex() * grid()->Cols() + cell->columnIndex();
}

// x and y are screen coordinates. A point outside the viewport, such as over a scroll bar, finds
// no cell.
QAccessibleInterface *AccessibleFlexGrid::childAt(int x, int y) const
{
    const QPoint at = grid()->viewport()->mapFromGlobal(QPoint(x, y));
    if (!grid()->viewport()->rect().contains(at))
        return nullptr;
    return cellAt(grid()->rowAtY(at.y()), grid()->colAtX(at.x()));
}

// The rectangle of the selected rows by the columns between Col and ColSel, in either order.
QList<QAccessibleInterface *> AccessibleFlexGrid::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    const FlexGrid *g = grid();
    for (int row : g->SelectedRows()) {
        for (int col = std::min(g->Col(), g->ColSel()); col <= std::max(g->Col(), g->ColSel()); ++col)
            cells.append(cellAt(row, col));
    }
    return cells;
}

// A column counts as selected when the selection covers all its non-fixed
// rows, a row when it covers all its non-fixed columns.
QList<int> AccessibleFlexGrid::selectedColumns() const
{
    QList<int> columns;
    const FlexGrid *g = grid();
    // The selection must start at or above the first non-fixed row and reach the last row. With
    // FixedRows 1 and Rows 10, rows 1..9 or 0..9 qualify and 2..9 does not.
    if (std::min(g->Row(), g->RowSel()) > g->FixedRows() || std::max(g->Row(), g->RowSel()) < g->Rows() - 1)
        return columns;
    for (int col = std::min(g->Col(), g->ColSel()); col <= std::max(g->Col(), g->ColSel()); ++col)
        columns.append(col);
    return columns;
}

QList<int> AccessibleFlexGrid::selectedRows() const
{
    const FlexGrid *g = grid();
    // Same test across the columns, from the first non-fixed column to the last.
    if (std::min(g->Col(), g->ColSel()) > g->FixedCols() || std::max(g->Col(), g->ColSel()) < g->Cols() - 1)
        return {};
    return g->SelectedRows();
}

void FlexGridAccessible::install()
{
    // A local static is initialised only once, so repeated install calls add the factory just
    // once.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void FlexGridAccessible::currentCellChanged(FlexGrid *grid)
{
    if (!QAccessible::isActive() || !grid->hasFocus())
        return;
    QAccessibleEvent event(grid, QAccessible::Focus);
    // The child index follows child(): Row 3 and Col 2 with 4 columns give 14.
    event.setChild(grid->Row() * grid->Cols() + grid->Col());
    QAccessible::updateAccessibility(&event);
}

void FlexGridAccessible::structureChanged(FlexGrid *grid)
{
    if (!QAccessible::isActive())
        return;
    // Qt passes a table model change event to the table interface's modelChange, which drops the
    // kept cells.
    QAccessibleTableModelChangeEvent event(grid, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&event);
}
