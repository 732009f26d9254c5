#include "CellEditor.h"

#include "platform/Controls.h"
#include "platform/EventPump.h"
#include "platform/FlexGrid.h"
#include "platform/Form.h"

#include <limits>

namespace {
// The white that a cell gets when the grid leaves it.
const QColor kLeftCellColor = QColor(0xFF, 0xFF, 0xFF);
// Character codes up to this one open the editor on the cell's own text.
constexpr int kLastControlCode = 32;

// The window that holds `widget`, so that it stays while events run.
Form *formOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *form = qobject_cast<Form *>(w))
            return form;
    }
    return nullptr;
}

// The text of one typed character; empty when the code is no character.
QString characterText(int code)
{
    if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return QString();
    const char32_t point = char32_t(code);
    return QString::fromUcs4(&point, 1);
}
} // namespace

CellEditor::CellEditor(FlexGrid *grid, TextBox *box) : QObject(grid), m_grid(grid), m_box(box)
{
    // A cell may hold more than a box takes by default (32,767 characters);
    // the editor must show and give back the whole text.
    box->setMaxLength(std::numeric_limits<int>::max());
    connect(grid, &FlexGrid::GotFocus, this, &CellEditor::Grid_GotFocus);
    connect(grid, &FlexGrid::KeyDown, this, &CellEditor::Grid_KeyDown);
    connect(grid, &FlexGrid::KeyPress, this, &CellEditor::Grid_KeyPress);
    connect(grid, &FlexGrid::LeaveCell, this, &CellEditor::Grid_LeaveCell);
    connect(grid, &FlexGrid::MouseDown, this, &CellEditor::Grid_MouseDown);
    connect(box, &TextBox::KeyDown, this, &CellEditor::Edt_KeyDown);
}

// ---------------------------------------------------------------- events

void CellEditor::Grid_GotFocus()
{
    if (m_grid && m_box)
        WriteBack(*m_grid, *m_box);
}

void CellEditor::Grid_KeyDown(int keyCode, Qt::KeyboardModifiers shift)
{
    if (m_grid && keyCode == Qt::Key_Tab)
        TabWalk(*m_grid, shift);
}

void CellEditor::Grid_KeyPress(int keyAscii)
{
    if (m_grid && m_box)
        MSFlexGridEdit(*m_grid, *m_box, keyAscii);
}

void CellEditor::Grid_LeaveCell()
{
    if (!m_grid || !m_box)
        return;
    m_grid->SetCellBackColor(kLeftCellColor);
    WriteBack(*m_grid, *m_box);
}

void CellEditor::Grid_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, double, double)
{
    if (m_grid && m_box && button == Qt::RightButton)
        MSFlexGridEdit(*m_grid, *m_box, kLastControlCode);
}

void CellEditor::Edt_KeyDown(int keyCode, Qt::KeyboardModifiers shift)
{
    if (m_grid && m_box)
        EditKeyCode(*m_grid, *m_box, keyCode, shift);
}

// ---------------------------------------------------------------- procedures

void CellEditor::Discard()
{
    if (m_box)
        m_box->SetVisible(false);
}

void CellEditor::WriteBack(FlexGrid &grid, TextBox &edt)
{
    // The box's own flag, not whether its page is on show: an editor left
    // open on a page the user switched away from still holds its text.
    if (!edt.Visible())
        return;
    grid.SetText(edt.Text());
    edt.SetVisible(false);
}

void CellEditor::MSFlexGridEdit(FlexGrid &grid, TextBox &edt, int keyAscii)
{
    if (keyAscii >= 0 && keyAscii <= kLastControlCode) {
        edt.SetText(grid.Text());
        edt.setCursorPosition(CaretLimit); // the box keeps it within its text
    } else {
        // A code that is no character gives an empty box, never the last edit's text.
        const QString character = characterText(keyAscii);
        edt.SetText(character);
        edt.setCursorPosition(int(character.size()));
    }
    edt.Move(double(grid.Left()) + grid.CellLeft(), double(grid.Top()) + grid.CellTop(), grid.CellWidth(),
             grid.CellHeight());
    edt.raise();
    edt.SetVisible(true);
    edt.setFocus();
}

void CellEditor::EditKeyCode(FlexGrid &grid, TextBox &edt, int keyCode, Qt::KeyboardModifiers)
{
    switch (keyCode) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        grid.setFocus(); // the grid's GotFocus writes the text back
        break;
    case Qt::Key_Escape:
        edt.SetVisible(false);
        grid.setFocus();
        break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The write-back must land in the cell being edited, before the row moves.
        const Form::Busy busy(formOf(&grid));
        const QPointer<FlexGrid> alive(&grid);
        grid.setFocus();
        DoEvents();
        if (!alive)
            return;
        if (keyCode == Qt::Key_Up) {
            if (grid.Row() > grid.FixedRows())
                grid.SetRow(grid.Row() - 1);
        } else if (grid.Row() < grid.Rows() - 1) {
            grid.SetRow(grid.Row() + 1);
        }
        break;
    }
    default:
        break;
    }
}

void CellEditor::TabWalk(FlexGrid &grid, Qt::KeyboardModifiers shift)
{
    const int lastCol = grid.Cols() - 1;
    if (!(shift & Qt::ShiftModifier)) {
        if (grid.Col() == lastCol) {
            if (grid.Row() == grid.Rows() - 1)
                grid.SetRow(0);
            else
                grid.SetRow(grid.Row() + 1);
            grid.SetCol(0);
        } else {
            grid.SetCol(grid.Col() + 1);
        }
        return;
    }
    if (grid.Col() > 0) {
        grid.SetCol(grid.Col() - 1);
    } else if (grid.Row() > 0) {
        grid.SetRow(grid.Row() - 1);
        grid.SetCol(lastCol);
    }
}
