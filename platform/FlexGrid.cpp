/*
 * A spreadsheet-like grid painted by hand on a scroll area's viewport. Texts, colours and column
 * lookups live in FlexGridModel, while this class keeps the column widths in twips, their starts
 * in pixels, one row height in pixels, the current cell and the selection's far corner. The scroll
 * bars count whole rows and columns beyond the fixed ones, so TopRow() and LeftCol() are the fixed
 * count plus the bar's value. Changes go through structureChanged(), rowChanged() or
 * cellsChanged(), which repaint only what is on show and keep the work for later while redraw is
 * off. Key and mouse handlers emit signals before acting further and check afterwards that the
 * grid still exists, since a handler may destroy it.
 */
#include "FlexGrid.h"

#include "FlexGridAccessible.h"
#include "FlexGridModel.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

// A new column's width, about 64 pixels.
static constexpr int kDefaultColWidth = 960;
// Blank space above and below the text of a row, pixels.
static constexpr int kRowPadding = 4;
// Space between a cell's left edge and its text, pixels.
static constexpr int kTextIndent = 2;
// Characters drawn of a cell at most per pixel of its width: no glyph is
// narrower than one pixel, so a cell never shows more.
static constexpr int kCharsPerPixel = 1;

static const QColor kGridColor(192, 192, 192);      // lines between ordinary cells
static const QColor kGridColorFixed(0, 0, 0);       // lines between fixed cells
static const QColor kBackColorBkg(128, 128, 128);   // the area beyond the last row and column
static const QColor kBackColor(255, 255, 255);      // ordinary cells

namespace {

// A scroll bar that repaints only when what it shows changes. Rows added far
// below the view change its range at every page of a crawl, but once the
// thumb is at its smallest and at the top, not the picture.
class QuietScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    // A value or range change that leaves the thumb's rectangle and both end flags as they were is
    // not passed on; an orientation change is always passed on.
    void sliderChange(SliderChange change) override
    {
        const Look now = look();
        if (change != SliderOrientationChange && now == m_shown)
            return;
        m_shown = now;
        QScrollBar::sliderChange(change);
    }
    // Records what is painted, so the next change is compared with the picture actually on screen.
    void paintEvent(QPaintEvent *event) override
    {
        m_shown = look();
        QScrollBar::paintEvent(event);
    }

private:
    // The parts of the picture a change can alter: the thumb's rectangle and whether the value
    // sits at either end.
    struct Look {
        QRect thumb;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look &) const = default;
    };
    Look look() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                option.sliderValue == option.minimum, option.sliderValue == option.maximum};
    }
    // An impossible rectangle, so the first change is never taken for one already shown.
    Look m_shown{QRect(-1, -1, 0, 0)};
};

} // namespace

// Starts as 2 by 2; the widths must match the model's column count before the column starts are
// built, and the row height must be set before the scroll bars, which divide by it.
FlexGrid::FlexGrid(QWidget *parent) : Twip<QAbstractScrollArea>(parent), m_model(new FlexGridModel(this))
{
    FlexGridAccessible::install();
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBar(new QuietScrollBar(Qt::Horizontal, this));
    setVerticalScrollBar(new QuietScrollBar(Qt::Vertical, this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // paintEvent fills the whole viewport itself, so it need not be cleared first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_model->setColumnCount(2);
    m_model->setRowCount(2);
    m_colWidth.assign(2, kDefaultColWidth);
    updateRowHeight();
    rebuildColumnStarts();
    updateScrollBars();
}

FlexGrid::~FlexGrid() = default;

// ---------------------------------------------------------------- counts

int FlexGrid::Rows() const
{
    return m_model->rows();
}

int FlexGrid::Cols() const
{
    return m_model->cols();
}

// A count below the fixed rows is refused; clampCurrent() keeps the current cell inside the
// shorter grid before the repaint.
bool FlexGrid::SetRows(int rows)
{
    if (rows < 0 || rows < m_fixedRows)
        return false;
    m_model->setRowCount(rows);
    clampCurrent();
    structureChanged();
    return true;
}

// m_colWidth is resized with the model, so m_colStart keeps Cols() + 1 entries; new columns get
// the default width.
bool FlexGrid::SetCols(int cols)
{
    if (cols < 0 || cols < m_fixedCols)
        return false;
    m_model->setColumnCount(cols);
    m_colWidth.resize(size_t(cols), kDefaultColWidth);
    rebuildColumnStarts();
    clampCurrent();
    structureChanged();
    return true;
}

// The current cell goes to the first non-fixed row, or the last row when all are fixed: with 3
// rows, 1 fixed gives row 1 and 3 fixed give row 2; the selection collapses to the current column.
bool FlexGrid::SetFixedRows(int rows)
{
    if (rows < 0 || rows > Rows())
        return false;
    m_fixedRows = rows;
    m_row = m_rowSel = std::min(rows, std::max(Rows() - 1, 0));
    m_colSel = m_col;
    structureChanged();
    return true;
}

bool FlexGrid::SetFixedCols(int cols)
{
    if (cols < 0 || cols > Cols())
        return false;
    m_fixedCols = cols;
    rebuildColumnStarts();
    // As in SetFixedRows: the first non-fixed column, or the last column when all are fixed.
    m_col = m_colSel = std::min(cols, std::max(Cols() - 1, 0));
    m_rowSel = m_row;
    structureChanged();
    return true;
}

// ---------------------------------------------------------------- cells

QString FlexGrid::TextMatrix(int row, int col) const
{
    // An out-of-range cell reads as an empty string, never as a failure.
    if (!validRow(row) || !validCol(col))
        return QString();
    return m_model->text(row, col);
}

bool FlexGrid::SetTextMatrix(int row, int col, const QString &text)
{
    if (!validRow(row) || !validCol(col))
        return false;
    m_model->setText(row, col, text);
    // Only this row is repainted, and only when it is on show.
    rowChanged(row);
    return true;
}

bool FlexGrid::AddItem(const QString &item, int index)
{
    // -1 appends; the item is split at tabs into cells, so "a\tb" fills columns 0 and 1. Rows can
    // be inserted at Rows() but never among the fixed rows.
    if (index == -1)
        index = Rows();
    if (index < m_fixedRows || index > Rows())
        return false;
    m_model->insertRow(index, item.split(QLatin1Char('\t')));
    structureChanged(index);
    return true;
}

bool FlexGrid::RemoveItem(int row)
{
    // Refuses fixed rows, rows out of range and the last non-fixed row: with 1 fixed row and 2
    // rows, row 1 stays.
    if (row < m_fixedRows || row >= Rows() || Rows() - m_fixedRows <= 1)
        return false;
    m_model->removeRow(row);
    clampCurrent();
    structureChanged(row);
    return true;
}

bool FlexGrid::RemoveRows(std::vector<int> rows)
{
    // Sorting and dropping duplicates hands the model an ascending list and makes a repeated
    // number harmless; an empty list succeeds without change.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty())
        return true;
    if (rows.front() < m_fixedRows || rows.back() >= Rows())
        return false;
    // When every non-fixed row is named, the first is kept: with 1 fixed row of 4 and rows {1, 2,
    // 3}, only 2 and 3 go; {1} alone with one non-fixed row is refused.
    if (int(rows.size()) == Rows() - m_fixedRows) {
        rows.erase(rows.begin()); // the last non-fixed row stays
        if (rows.empty())
            return false;
    }
    m_model->removeRows(rows);
    clampCurrent();
    // Everything from the lowest removed row down has moved, so it is the point from which the
    // view repaints.
    structureChanged(rows.front());
    return true;
}

void FlexGrid::Clear()
{
    // Only the cells' contents change, not the counts, so a repaint is enough.
    m_model->clearCells();
    cellsChanged();
}

void FlexGrid::SetRowTexts(int row, const QStringList &cells)
{
    // Cells beyond the last column are dropped; an invalid row changes nothing because
    // SetTextMatrix refuses it.
    for (int col = 0; col < cells.size() && col < Cols(); ++col)
        SetTextMatrix(row, col, cells.at(col));
}

void FlexGrid::GridListAppend(const QStringList &cells)
{
    // Fills the last row, then appends an empty one, leaving a blank last row for the next call.
    SetRowTexts(Rows() - 1, cells);
    AddItem(QString());
}

// ---------------------------------------------------------------- current cell

bool FlexGrid::SetRow(int row)
{
    if (!validRow(row))
        return false;
    // moveCurrent() also collapses the selection to the new cell before it is scrolled into view.
    moveCurrent(row, m_col);
    ensureVisible(m_row, m_col);
    return true;
}

bool FlexGrid::SetCol(int col)
{
    if (!validCol(col))
        return false;
    moveCurrent(m_row, col);
    ensureVisible(m_row, m_col);
    return true;
}

bool FlexGrid::SetRowSel(int row)
{
    if (!validRow(row))
        return false;
    // Moves only the selection's far corner: the current cell stays and no LeaveCell or EnterCell
    // is emitted.
    m_rowSel = row;
    cellsChanged();
    return true;
}

bool FlexGrid::SetColSel(int col)
{
    if (!validCol(col))
        return false;
    m_colSel = col;
    cellsChanged();
    return true;
}

QList<int> FlexGrid::SelectedRows() const
{
    QList<int> rows;
    // The rows between the current row and the far corner, both included, in ascending order: row
    // 5 with its far corner at 2 gives 2, 3, 4, 5; empty when either is invalid.
    if (!validRow(m_row) || !validRow(m_rowSel))
        return rows;
    for (int row = std::min(m_row, m_rowSel); row <= std::max(m_row, m_rowSel); ++row)
        rows.append(row);
    return rows;
}

QString FlexGrid::Text() const
{
    return TextMatrix(m_row, m_col);
}

bool FlexGrid::SetText(const QString &text)
{
    return SetTextMatrix(m_row, m_col, text);
}

int FlexGrid::CellLeft() const
{
    return ColPos(m_col);
}

int FlexGrid::CellTop() const
{
    return RowPos(m_row);
}

int FlexGrid::CellWidth() const
{
    // Converted back from the drawn pixel width, so the result is the width on screen, rounded to
    // whole pixels, not the stored twips.
    return validCol(m_col) ? Twips::fromPixels(colPixels(m_col)) : 0;
}

int FlexGrid::CellHeight() const
{
    return RowHeight(m_row);
}

QColor FlexGrid::CellBackColor() const
{
    if (!validRow(m_row) || !validCol(m_col))
        return QColor();
    const QColor set = m_model->backColor(m_row, m_col);
    if (set.isValid())
        return set;
    // With no colour set, the colour paintEvent draws: the button colour for fixed cells, white
    // for the others.
    return m_row < m_fixedRows || m_col < m_fixedCols ? palette().color(QPalette::Button) : kBackColor;
}

bool FlexGrid::SetCellBackColor(const QColor &color)
{
    if (!validRow(m_row) || !validCol(m_col))
        return false;
    m_model->setBackColor(m_row, m_col, color);
    rowChanged(m_row);
    return true;
}

// LeaveCell runs while Row and Col still name the cell being left.
void FlexGrid::moveCurrent(int row, int col)
{
    // The same cell again: only the selection collapses, without LeaveCell or EnterCell.
    if (row == m_row && col == m_col) {
        m_rowSel = row;
        m_colSel = col;
        cellsChanged();
        return;
    }
    // LeaveCell first, so its handlers still see the old cell; accessibility learns of the move
    // before EnterCell's handlers run on the new one.
    emit LeaveCell();
    m_row = m_rowSel = row;
    m_col = m_colSel = col;
    cellsChanged();
    FlexGridAccessible::currentCellChanged(this);
    emit EnterCell();
}

// After rows or columns went away the current cell stays on its number when
// it still exists, else on the last one.
void FlexGrid::clampCurrent()
{
    // The max() with 0 keeps row and column 0 when the grid has no rows or columns.
    const int lastRow = std::max(Rows() - 1, 0);
    const int lastCol = std::max(Cols() - 1, 0);
    m_row = std::min(m_row, lastRow);
    m_rowSel = std::min(m_rowSel, lastRow);
    m_col = std::min(m_col, lastCol);
    m_colSel = std::min(m_colSel, lastCol);
    // MouseRow and MouseCol keep the cell of the last mouse event, even when
    // it has gone since: a button placed over a row acts on that row or on none.
}

// Scrolls so that a non-fixed cell lies wholly inside the view, where it can.
void FlexGrid::ensureVisible(int row, int col)
{
    // Nothing scrolls while redraw is off, since the scroll bars' ranges may then be stale.
    if (!m_redraw)
        return;
    QScrollBar *vertical = verticalScrollBar();
    if (row >= m_fixedRows && validRow(row)) {
        // Whole rows that fit below the fixed ones, at least 1: a 200-pixel view with one fixed
        // row of 20 pixels holds 9.
        const int capacity = std::max(1, (viewport()->height() - fixedHeightPixels()) / m_rowPixels);
        const int first = row - m_fixedRows;
        // The bar's value counts scrolled rows, so a row above the view becomes the top one and a
        // row below becomes the bottom one: with 9 rows fitting, row 15 beyond the fixed ones sets
        // the value to 7.
        if (first < vertical->value())
            vertical->setValue(first);
        else if (first >= vertical->value() + capacity)
            vertical->setValue(first - capacity + 1);
    }
    QScrollBar *horizontal = horizontalScrollBar();
    if (col >= m_fixedCols && validCol(col)) {
        const int first = col - m_fixedCols;
        if (first < horizontal->value()) {
            horizontal->setValue(first);
        } else {
            const int width = viewport()->width();
            // colX() depends on LeftCol(), which reads the bar, so each step moves the column's
            // right edge left by one column's width until it fits or the column is the first
            // shown.
            while (horizontal->value() < first && colX(col) + colPixels(col) > width)
                horizontal->setValue(horizontal->value() + 1);
        }
    }
}

// ---------------------------------------------------------------- geometry

int FlexGrid::ColWidth(int col) const
{
    return validCol(col) ? m_colWidth[size_t(col)] : 0;
}

bool FlexGrid::SetColWidth(int col, double twips)
{
    // The width is rounded to whole twips; an unchanged width succeeds without a repaint.
    const int width = Twips::round(twips);
    if (!validCol(col) || width < 0)
        return false;
    if (m_colWidth[size_t(col)] == width)
        return true;
    m_colWidth[size_t(col)] = width;
    rebuildColumnStarts();
    structureChanged();
    return true;
}

int FlexGrid::RowHeight(int row) const
{
    // Every row shares the one height taken from the font.
    return validRow(row) ? Twips::fromPixels(m_rowPixels) : 0;
}

int FlexGrid::ColPos(int col) const
{
    return validCol(col) ? Twips::fromPixels(colX(col)) : 0;
}

int FlexGrid::RowPos(int row) const
{
    return validRow(row) ? Twips::fromPixels(rowY(row)) : 0;
}

int FlexGrid::TopRow() const
{
    // One fixed row with the bar at 10 makes row 11 the first scrolled row on show.
    return m_fixedRows + verticalScrollBar()->value();
}

int FlexGrid::LeftCol() const
{
    return m_fixedCols + horizontalScrollBar()->value();
}

int FlexGrid::colPixels(int col) const
{
    // Needs a valid column; callers check it first.
    return m_colStart[size_t(col) + 1] - m_colStart[size_t(col)];
}

int FlexGrid::fixedWidthPixels() const
{
    return m_colStart[size_t(m_fixedCols)];
}

int FlexGrid::fixedHeightPixels() const
{
    return m_fixedRows * m_rowPixels;
}

// Each column is drawn as wide as its own width in whole pixels.
void FlexGrid::rebuildColumnStarts()
{
    // Running sums of the widths in pixels, one entry more than the columns: two columns of about
    // 64 pixels give starts 0, 64 and 128.
    m_colStart.assign(m_colWidth.size() + 1, 0);
    for (size_t col = 0; col < m_colWidth.size(); ++col)
        m_colStart[col + 1] = m_colStart[col] + Twips::toPixels(m_colWidth[col]);
}

int FlexGrid::rowY(int row) const
{
    // Scrolled rows lie below the fixed band, counted from TopRow(); rows scrolled past above get
    // negative y.
    if (row < m_fixedRows)
        return row * m_rowPixels;
    return fixedHeightPixels() + (row - TopRow()) * m_rowPixels;
}

int FlexGrid::colX(int col) const
{
    if (col < m_fixedCols)
        return m_colStart[size_t(col)];
    // Scrolled columns start after the fixed band, shifted by the start of LeftCol(); columns
    // scrolled past lie left of that band.
    return fixedWidthPixels() + m_colStart[size_t(col)] - m_colStart[size_t(LeftCol())];
}

int FlexGrid::rowAtY(int y) const
{
    // -1 without rows; a negative y counts as 0, and a y below the last row gives the last row,
    // which pressAt() then tells apart from a real hit.
    if (Rows() == 0)
        return -1;
    int row;
    if (y < fixedHeightPixels())
        row = std::max(y, 0) / m_rowPixels;
    else
        row = TopRow() + (y - fixedHeightPixels()) / m_rowPixels;
    return std::min(row, Rows() - 1);
}

int FlexGrid::colAtX(int x) const
{
    if (Cols() == 0)
        return -1;
    const int fixedWidth = fixedWidthPixels();
    int col;
    if (x < fixedWidth) {
        // upper_bound finds the first start beyond x, so the column before it holds x: with starts
        // 0, 64, 128, x 70 gives column 1.
        const auto at = std::upper_bound(m_colStart.begin(), m_colStart.begin() + m_fixedCols + 1, std::max(x, 0));
        col = int(at - m_colStart.begin()) - 1;
    } else {
        const int left = LeftCol();
        const int content = x - fixedWidth + m_colStart[size_t(left)];
        const auto at = std::upper_bound(m_colStart.begin() + left, m_colStart.end(), content);
        // Content left of LeftCol() cannot be hit through the scrolled band, so the result never
        // falls below it; x beyond the last column gives the last column.
        col = std::max(int(at - m_colStart.begin()) - 1, left);
    }
    return std::clamp(col, 0, Cols() - 1);
}

void FlexGrid::updateRowHeight()
{
    // At least 1, so the divisions by m_rowPixels elsewhere are safe.
    m_rowPixels = std::max(fontMetrics().height() + kRowPadding, 1);
}

// ---------------------------------------------------------------- redraw

bool FlexGrid::event(QEvent *event)
{
    // The grid keeps Tab and Shift+Tab for its KeyDown handlers.
    if (event->type() == QEvent::KeyPress) {
        // Taken here, before the widget's own handling moves focus on Tab; with Ctrl or Alt held
        // the key is passed on.
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return Twip<QAbstractScrollArea>::event(event);
}

void FlexGrid::SetRedraw(bool redraw)
{
    // Turning redraw back on replays the deferred scroll-bar update and repaint once each, only
    // when something asked for them meanwhile.
    if (redraw == m_redraw)
        return;
    m_redraw = redraw;
    if (!redraw)
        return;
    if (m_scrollPending) {
        m_scrollPending = false;
        updateScrollBars();
    }
    if (m_refreshPending) {
        m_refreshPending = false;
        viewport()->update();
    }
}

// Rows or columns came or went, or their sizes changed; the rows from
// fromRow on moved or changed. Rows added or removed below the view change
// only the scroll bar.
void FlexGrid::structureChanged(int fromRow)
{
    FlexGridAccessible::structureChanged(this);
    // Changes from a row at or above the last one on show move rows on screen; rows added or
    // removed further down only change the scroll bar.
    const bool onShow = fromRow < m_fixedRows || fromRow <= lastRowOnShow();
    if (!m_redraw) {
        m_scrollPending = true;
        m_refreshPending = m_refreshPending || onShow;
        return;
    }
    updateScrollBars();
    if (onShow)
        viewport()->update();
}

// The texts or colours of one row changed; only a row on show is repainted.
void FlexGrid::rowChanged(int row)
{
    // Unlike structureChanged(), a row above the view counts as hidden, since changing its texts
    // or colours moves nothing else.
    const bool onShow = row < m_fixedRows || (row >= TopRow() && row <= lastRowOnShow());
    if (!m_redraw) {
        m_refreshPending = m_refreshPending || onShow;
        return;
    }
    if (onShow)
        viewport()->update(QRect(0, rowY(row), viewport()->width(), m_rowPixels));
}

// The last row on show, wholly or in part.
int FlexGrid::lastRowOnShow() const
{
    // A partly shown row counts: a 210-pixel view with 20 pixels of fixed rows and 20-pixel rows
    // gives TopRow() + 9.
    return TopRow() + std::max(0, viewport()->height() - fixedHeightPixels()) / m_rowPixels;
}

// Texts, colours or the current cell changed.
void FlexGrid::cellsChanged()
{
    if (!m_redraw) {
        m_refreshPending = true;
        return;
    }
    viewport()->update();
}

void FlexGrid::updateScrollBars()
{
    const QSize size = viewport()->size();
    // The range counts rows beyond those that fit: 100 scrolled rows with 9 fitting give 0 to 91.
    const int scrollRows = std::max(0, Rows() - m_fixedRows);
    const int capacity = std::max(1, (size.height() - fixedHeightPixels()) / m_rowPixels);
    QScrollBar *vertical = verticalScrollBar();
    vertical->setRange(0, std::max(0, scrollRows - capacity));
    vertical->setPageStep(capacity);
    vertical->setSingleStep(1);

    // The last column that may be the first one shown: the columns from it to
    // the end fit, or it is the last column.
    const int available = size.width() - fixedWidthPixels();
    // Walks left from the last column while the columns from the one before to the end still fit:
    // five 64-pixel columns with no fixed ones and 150 pixels free give a range of 0 to 3.
    int first = Cols() - 1;
    while (first - 1 >= m_fixedCols && m_colStart.back() - m_colStart[size_t(first - 1)] <= available)
        --first;
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, first - m_fixedCols));
    // One step is one whole column, as colX() shifts by whole columns.
    horizontal->setPageStep(1);
    horizontal->setSingleStep(1);
}

void FlexGrid::resizeEvent(QResizeEvent *event)
{
    Twip<QAbstractScrollArea>::resizeEvent(event);
    updateScrollBars();
}

void FlexGrid::scrollContentsBy(int, int)
{
    // The deltas are ignored: every position is computed from the bars' values, so the whole view
    // is repainted.
    if (m_redraw)
        viewport()->update();
    else
        m_refreshPending = true;
}

void FlexGrid::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // The row height follows the font, so every row below the first moves and the scroll
        // ranges change.
        updateRowHeight();
        structureChanged();
    }
    Twip<QAbstractScrollArea>::changeEvent(event);
}

bool FlexGrid::isSelected(int row, int col) const
{
    // The rectangle between the current cell and the far corner, whichever way the far corner
    // lies.
    return row >= std::min(m_row, m_rowSel) && row <= std::max(m_row, m_rowSel) && col >= std::min(m_col, m_colSel)
        && col <= std::max(m_col, m_colSel);
}

void FlexGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    // The grey background is painted first; whatever the cells do not cover, beyond the last row
    // or column, keeps it.
    painter.fillRect(area, kBackColorBkg);
    if (Rows() == 0 || Cols() == 0)
        return;

    // The rows and columns on show: the fixed ones, then the scrolled ones
    // from the first on show until the view is full.
    std::vector<int> rows;
    // Each loop stops at the first row or column starting beyond the view.
    for (int row = 0; row < m_fixedRows && rowY(row) < area.height(); ++row)
        rows.push_back(row);
    for (int row = TopRow(); row < Rows() && rowY(row) < area.height(); ++row)
        rows.push_back(row);
    std::vector<int> cols;
    for (int col = 0; col < m_fixedCols && colX(col) < area.width(); ++col)
        cols.push_back(col);
    for (int col = LeftCol(); col < Cols() && colX(col) < area.width(); ++col)
        cols.push_back(col);

    const QPalette pal = palette();
    // A single selected cell is not highlighted; the dotted focus rectangle marks it instead.
    const bool multiCell = m_row != m_rowSel || m_col != m_colSel;
    for (const int row : rows) {
        for (const int col : cols) {
            const QRect cell(colX(col), rowY(row), colPixels(col), m_rowPixels);
            if (cell.width() <= 0)
                continue;
            const bool fixed = row < m_fixedRows || col < m_fixedCols;
            const bool current = row == m_row && col == m_col;
            // Fixed cells and the current cell are never highlighted, even inside the selection.
            const bool highlighted = multiCell && !fixed && !current && isSelected(row, col);
            QColor back = m_model->backColor(row, col);
            if (!back.isValid())
                back = fixed ? pal.color(QPalette::Button) : kBackColor;
            if (highlighted)
                back = pal.color(QPalette::Highlight);
            painter.fillRect(cell, back);

            painter.setPen(fixed ? kGridColorFixed : kGridColor);
            // Each cell draws only its right and bottom lines; the neighbours above and to the
            // left supply the others.
            painter.drawLine(cell.topRight(), cell.bottomRight());
            painter.drawLine(cell.bottomLeft(), cell.bottomRight());

            const QString text = m_model->text(row, col);
            if (!text.isEmpty()) {
                painter.save();
                // The clip keeps text off the cell's own grid lines and out of its neighbours.
                painter.setClipRect(cell.adjusted(0, 0, -1, -1));
                painter.setPen(highlighted ? pal.color(QPalette::HighlightedText)
                                           : (fixed ? pal.color(QPalette::ButtonText) : pal.color(QPalette::Text)));
                // Cuts a long text before layout: a 64-pixel cell draws at most 65 characters.
                const QString shown = text.left(cell.width() * kCharsPerPixel + 1);
                painter.drawText(cell.adjusted(kTextIndent, 0, -1, -1),
                                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
                painter.restore();
            }
            // Drawn only with focus; focusInEvent and focusOutEvent repaint so it comes and goes.
            if (current && hasFocus()) {
                QPen pen(pal.color(QPalette::Text));
                pen.setStyle(Qt::DotLine);
                painter.setPen(pen);
                painter.drawRect(cell.adjusted(1, 1, -2, -2));
            }
        }
    }
}

// ---------------------------------------------------------------- keys

void FlexGrid::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    Qt::KeyboardModifiers modifiers = event->modifiers();
    // Shift+Tab arrives as Backtab; handlers see it as Tab with Shift, one key either way.
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
    }
    // A KeyDown handler may destroy the grid; everything after the signal checks that it still
    // exists.
    const QPointer<FlexGrid> alive(this);
    emit KeyDown(key, modifiers);
    if (!alive)
        return;
    event->accept();

    // Moves among the non-fixed cells; Shift moves the selection's far corner.
    const int firstRow = m_fixedRows;
    const int lastRow = Rows() - 1;
    const int firstCol = m_fixedCols;
    const int lastCol = Cols() - 1;
    // Moves need at least one non-fixed row and column.
    if (firstRow <= lastRow && firstCol <= lastCol) {
        const bool extend = modifiers & Qt::ShiftModifier;
        // With Shift, moves start from the far corner, so the current cell stays put.
        int row = extend ? m_rowSel : m_row;
        int col = extend ? m_colSel : m_col;
        // A page is the number of whole rows that fit, at least 1.
        const int page = std::max(1, (viewport()->height() - fixedHeightPixels()) / m_rowPixels);
        bool move = true;
        switch (key) {
        case Qt::Key_Up: --row; break;
        case Qt::Key_Down: ++row; break;
        case Qt::Key_Left: --col; break;
        case Qt::Key_Right: ++col; break;
        case Qt::Key_PageUp: row -= page; break;
        case Qt::Key_PageDown: row += page; break;
        case Qt::Key_Home:
            col = firstCol;
            if (modifiers & Qt::ControlModifier)
                row = firstRow;
            break;
        case Qt::Key_End:
            col = lastCol;
            if (modifiers & Qt::ControlModifier)
                row = lastRow;
            break;
        default: move = false; break;
        }
        if (move) {
            // Moves past an edge stop at the last non-fixed cell: PageDown near the bottom lands
            // on the last row.
            row = std::clamp(row, firstRow, lastRow);
            col = std::clamp(col, firstCol, lastCol);
            if (extend) {
                m_rowSel = row;
                m_colSel = col;
                cellsChanged();
            } else {
                moveCurrent(row, col);
            }
            // moveCurrent() emits LeaveCell and EnterCell, whose handlers may destroy the grid.
            if (!alive)
                return;
            ensureVisible(row, col);
        }
    }

    const QString text = event->text();
    // Tab, Delete and keys that type nothing emit no KeyPress.
    if (key == Qt::Key_Tab || key == Qt::Key_Delete || text.isEmpty())
        return;
    // Alt with a key is a command, not typing (Ctrl+Alt is AltGr, which types).
    if ((event->modifiers() & Qt::AltModifier) && !(event->modifiers() & Qt::ControlModifier))
        return;
    // The whole character, also one beyond the 16-bit range (an emoji).
    const int code = int(text.toUcs4().value(0));
    // NUL and the DEL control character emit no KeyPress.
    if (code == 0x7f || code == 0)
        return;
    emit KeyPress(code);
}

// ---------------------------------------------------------------- mouse

void FlexGrid::trackMouse(const QPoint &pos)
{
    // Kept for MouseRow and MouseCol and for the press and drag handling; -1 when the grid has no
    // rows or columns.
    m_mouseRow = rowAtY(pos.y());
    m_mouseCol = colAtX(pos.x());
}

// A left press makes the cell under the pointer current; on a fixed cell it
// selects that cell's column, row or (the corner) everything instead.
void FlexGrid::pressAt(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_mouseRow < 0 || m_mouseCol < 0)
        return;
    // A press on the grey area beyond the last row or column moves nothing.
    const QPoint pos = event->position().toPoint();
    // rowAtY() and colAtX() give the last row or column for points beyond them, so this test tells
    // the grey area from the cell.
    if (pos.x() >= colX(m_mouseCol) + colPixels(m_mouseCol) || pos.y() >= rowY(m_mouseRow) + m_rowPixels)
        return;
    const int row = m_mouseRow;
    const int col = m_mouseCol;
    const bool fixedRow = row < m_fixedRows;
    const bool fixedCol = col < m_fixedCols;
    if (!fixedRow && !fixedCol) {
        if (event->modifiers() & Qt::ShiftModifier)
            extendSelectionTo(row, col);
        else
            moveCurrent(row, col);
        return;
    }
    // A header with no non-fixed cell to select does nothing.
    if (m_fixedRows >= Rows() || m_fixedCols >= Cols())
        return;
    // A fixed row's cell selects that column from the first non-fixed row to the last row, a fixed
    // column's cell the whole row, the corner everything: with 1 fixed row, a press on column 3 of
    // row 0 makes (1, 3) current with its far corner at (Rows() - 1, 3).
    const int startRow = fixedRow ? m_fixedRows : row;
    const int startCol = fixedCol ? m_fixedCols : col;
    moveCurrent(startRow, startCol);
    m_rowSel = fixedRow ? Rows() - 1 : row;
    m_colSel = fixedCol ? Cols() - 1 : col;
    cellsChanged();
}

void FlexGrid::extendSelectionTo(int row, int col)
{
    // Fixed cells and the cell already at the corner change nothing, so a drag over one cell
    // repaints once.
    if (row < m_fixedRows || col < m_fixedCols)
        return;
    if (row == m_rowSel && col == m_colSel)
        return;
    m_rowSel = row;
    m_colSel = col;
    cellsChanged();
}

void FlexGrid::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    trackMouse(pos);
    const QPointer<FlexGrid> alive(this);
    // Only a left press inside the grid lets a later drag extend the selection or a release count
    // as a click.
    m_leftPressed = event->button() == Qt::LeftButton;
    pressAt(event);
    if (!alive)
        return;
    // Sent after the press has moved the current cell; the coordinates are in twips.
    emit MouseDown(event->button(), event->modifiers(), Twips::fromPixels(pos.x()), Twips::fromPixels(pos.y()));
}

void FlexGrid::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    trackMouse(pos);
    // A drag extends the selection only while the left button, pressed here, is held.
    if ((event->buttons() & Qt::LeftButton) && m_leftPressed && m_mouseRow >= 0 && m_mouseCol >= 0)
        extendSelectionTo(m_mouseRow, m_mouseCol);
    emit MouseMove(event->buttons(), event->modifiers(), Twips::fromPixels(pos.x()), Twips::fromPixels(pos.y()));
}

void FlexGrid::mouseReleaseEvent(QMouseEvent *event)
{
    trackMouse(event->position().toPoint());
    if (event->button() == Qt::LeftButton && m_leftPressed) {
        m_leftPressed = false;
        // A release outside the view ends the press without a click.
        if (viewport()->rect().contains(event->position().toPoint()))
            emit Click();
    }
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPointer<FlexGrid> alive(this);
    // The second press of a double click is handled as a press first, then DblClick follows when
    // the grid still exists.
    mousePressEvent(event);
    if (alive && event->button() == Qt::LeftButton)
        emit DblClick();
}

// ---------------------------------------------------------------- focus

void FlexGrid::focusInEvent(QFocusEvent *event)
{
    Twip<QAbstractScrollArea>::focusInEvent(event);
    // Repaints so the current cell's dotted rectangle appears.
    viewport()->update();
    emit GotFocus();
}

void FlexGrid::focusOutEvent(QFocusEvent *event)
{
    Twip<QAbstractScrollArea>::focusOutEvent(event);
    viewport()->update();
}

// ---------------------------------------------------------------- indexes

void FlexGrid::SetIndexedColumn(int col)
{
    m_model->addIndexedColumn(col);
}

void FlexGrid::SetStatusColumn(int col, const QString &statusText)
{
    m_model->setStatusColumn(col, statusText);
}

int FlexGrid::FindRow(int col, const QString &text, int fromRow) const
{
    return m_model->findRow(col, text, fromRow);
}

bool FlexGrid::Contains(int col, const QString &text) const
{
    return m_model->findRow(col, text) >= 0;
}

int FlexGrid::CountText(int col, const QString &text) const
{
    return m_model->countText(col, text);
}

// -1 when no status column has been set.
int FlexGrid::FirstPendingRow() const
{
    const int col = m_model->statusColumn();
    // The loops look below the header rows.
    return col < 0 ? -1 : m_model->findRow(col, m_model->statusText(), m_fixedRows);
}

int FlexGrid::PendingCount() const
{
    const int col = m_model->statusColumn();
    // 0 when no status column has been set; unlike FirstPendingRow(), no starting row is passed to
    // the model.
    return col < 0 ? 0 : m_model->countText(col, m_model->statusText());
}
