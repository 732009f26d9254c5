// A grid copied into a new workbook that opens in the desktop's spreadsheet
// program (platform/Workbook.h).
//
// Sheet row r holds grid row r-1, from the header row down to the blank last
// row. Every copied cell holds the grid cell's text followed by one blank, the
// header texts and empty cells included, and is a text cell: a "=1+1" from a
// web page stays that text. The range from A1 to the last row and to the
// column numbered like the grid's column count gets the table format. The
// workbook is left to the user; nothing of it comes back.
//
// Two switches let one routine serve both windows. The report leaves out the
// grid's first column ("Go!"): sheet column c holds grid column c, so the last
// formatted sheet column stays empty; its columns keep the standard width. The
// crawler's pages copy every column (sheet column c holds grid column c-1) and
// fit each sheet column's width to its texts.
//
// Row counts are 64-bit: a grid of more rows than a sheet holds (1,048,576)
// is refused with a message. When nothing can open the workbook, the message
// "You need Microsoft Excel to use this function" appears under the title
// "Print to Excel". A workbook that cannot be written whole (a full disk) is
// not opened: a message says so, with the system's reason when it is known.
#pragma once

#include <QString>
#include <QtGlobal>

class FlexGrid;
class QWidget;

struct GridToExcelSwitches {
    bool copyFirstColumn = false; // the grid's column 0 goes into sheet column A
    bool fitColumns = false;      // each sheet column's width fitted to its texts
};

// The report's switches and the crawler pages' switches.
inline constexpr GridToExcelSwitches ReportToExcel{false, false};
inline constexpr GridToExcelSwitches PageToExcel{true, true};

// Copies rows 0 to TheRows-1 and the columns the switches name (of TheCols
// grid columns) into a new workbook whose sheet is named WorkSheetName (empty:
// the spreadsheet's default name), and opens it. Messages appear over `owner`.
void FlexGrid_To_Excel(const FlexGrid &TheFlexgrid, qint64 TheRows, qint64 TheCols, const QString &WorkSheetName,
                       GridToExcelSwitches switches, QWidget *owner = nullptr);
