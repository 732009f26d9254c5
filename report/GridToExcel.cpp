/*
 * Copies a grid into a new workbook and opens it. Too many rows are refused before any workbook is
 * made. The cells are filled, sized and formatted inside a scope that holds the busy pointer. The
 * outcome of show() is kept and reported only after that scope has ended.
 */
#include "GridToExcel.h"

#include "platform/EventPump.h"
#include "platform/FlexGrid.h"
#include "platform/MessageBox.h"
#include "platform/Workbook.h"

#include <QLocale>

namespace {
const QString kTitle = QStringLiteral("Print to Excel");
}

void FlexGrid_To_Excel(const FlexGrid &TheFlexgrid, qint64 TheRows, qint64 TheCols, const QString &WorkSheetName,
                       GridToExcelSwitches switches, QWidget *owner)
{
    // Only the row count is checked here: the column count passed is 1.
    if (Workbook::fits(TheRows, 1) == Workbook::TooManyRows) {
        // An English locale gives comma groups whatever the user's own locale is.
        const QLocale thousands(QLocale::English); // 1,048,576
        MsgBox::Show(QStringLiteral("The grid has %1 rows, more than one worksheet can hold (%2). "
                                    "Nothing was exported.")
                         .arg(thousands.toString(TheRows), thousands.toString(Workbook::MaxRows)),
                     MsgBox::OkOnly, MsgBox::Exclamation, kTitle, owner);
        return;
    }

    Workbook::Result shown = Workbook::Ok;
    QString failure;
    {
        // The busy pointer and the workbook end with this scope, so any message appears with the
        // normal pointer; the result and the reason are copied out first.
        const BusyPointer busy;
        Workbook book(WorkSheetName);
        // The grid column that lands in sheet column A, and how many sheet columns are filled.
        const qint64 firstGridColumn = switches.copyFirstColumn ? 0 : 1;
        const qint64 sheetColumns = TheCols - firstGridColumn;
        const QString blank = QStringLiteral(" ");
        for (qint64 row = 0; row < TheRows; ++row) {
            for (qint64 column = 0; column < sheetColumns; ++column)
                book.setCell(row, column, TheFlexgrid.TextMatrix(int(row), int(column + firstGridColumn)) + blank);
        }
        if (switches.fitColumns) {
            for (qint64 column = 0; column < TheCols; ++column)
                book.autoFitColumn(column);
        }
        book.autoFormat(TheRows, TheCols);
        // On Ok nothing more is shown; the two other outcomes get their messages below.
        shown = book.show();
        failure = book.failure();
    }
    if (shown == Workbook::WriteFailed)
        MsgBox::Show(failure.isEmpty() ? QStringLiteral("The workbook could not be written whole.")
                                       : QStringLiteral("The workbook could not be written: ") + failure,
                     MsgBox::OkOnly, MsgBox::Exclamation, kTitle, owner);
    else if (shown == Workbook::NoProgram)
        MsgBox::Show(QStringLiteral("You need Microsoft Excel to use this function"), MsgBox::OkOnly,
                     MsgBox::Exclamation, kTitle, owner);
}
