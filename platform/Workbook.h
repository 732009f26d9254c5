// A new workbook of one sheet, filled with text cells and opened in the
// desktop's spreadsheet program.
//
// What the exports get: a new workbook whose only sheet gets a name, cells set
// one by one, a column width fitted to its texts, a table format over the
// range from A1 to the last row and column, and the workbook shown to the
// user, who saves or closes it there; nothing of it comes back to us.
//
// How it is made:
// - Every value is stored as a text cell, never a formula or a number: "=1+1"
//   and "@SUM(A1)" from a web page stay the texts they were.
// - Counts and indexes are 64-bit and checked against the sheet's own limits
//   (1,048,576 rows, 16,384 columns); what does not fit is refused with a
//   result the caller turns into a message, never cut to fit.
// - The .xlsx is written (libxlsxwriter) into a fresh folder of our own under
//   the temporary folder, and that file is handed to the desktop's default
//   program for it. The folder is left in place, as the program may read the
//   file at any time after it started.
// - A workbook counts as written only when it was written whole: the file is
//   read back before it replaces anything or is opened (every part of it
//   complete), so a full disk gives WriteFailed, never a cut workbook.
// - The table format is ours, the same for every export: header row bold,
//   white on a blue fill; thin borders round every cell of the range, blank
//   cells of the range included.
// - A fitted width is estimated from the texts' lengths in characters (there
//   is no spreadsheet at hand to measure them), capped at the widest column
//   allowed.
// - Sheet names are cleaned instead of refused (see cleanSheetName()).
// - A character that XML cannot hold (NUL and the other controls but tab and
//   line feed, U+FFFE, U+FFFF) is stored as the format's "_xHHHH_" escape, so
//   the file stays well-formed and the text comes back whole.
// - A text longer than a cell can hold (32,767 characters) is cut there
//   rather than refused.
#pragma once

#include <QList>
#include <QString>

#include <vector>

class Workbook {
public:
    enum Result {
        Ok,
        TooManyRows,    // more rows than one sheet holds
        TooManyColumns, // more columns than one sheet holds
        WriteFailed,    // the file could not be written whole (failure() says why, when known)
        NoProgram,      // written, but nothing could be started to open it, or the opener failed
    };

    // Rows of one sheet in the .xlsx format.
    static constexpr qint64 MaxRows = 1048576;
    // Columns of one sheet in the .xlsx format.
    static constexpr qint64 MaxColumns = 16384;
    // Characters one cell holds in the spreadsheet.
    static constexpr qsizetype MaxCellText = 32767;
    // Characters of a sheet name the spreadsheet accepts.
    static constexpr qsizetype MaxSheetName = 31;
    // Widest column the spreadsheet accepts, in characters.
    static constexpr double MaxColumnWidth = 255.0;

    // A new workbook whose one sheet is named cleanSheetName(sheetName).
    explicit Workbook(const QString &sheetName = QString());

    // The name the spreadsheet accepts for `name`: each of []:*?/\ and each
    // control character becomes "_", the text is cut to 31 characters and
    // apostrophes at its two ends are dropped. What remains empty, and the
    // reserved name "History", give the spreadsheet's default name "Sheet1".
    static QString cleanSheetName(const QString &name);

    // Ok when a sheet holds `rows` rows of `columns` columns, else why not.
    static Result fits(qint64 rows, qint64 columns);

    QString sheetName() const { return m_sheetName; }

    // Stores `text` as the text of the cell at `row` and `column` (from 0:
    // row 0, column 0 is A1). Outside the sheet the cell is refused: result()
    // then tells why, and false is returned.
    bool setCell(qint64 row, qint64 column, const QString &text);

    // Fits the width of `column` (from 0) to the longest text it holds now.
    void autoFitColumn(qint64 column);

    // Gives the range from A1 to row `rows` and column `columns` (counts, so
    // autoFormat(3, 5) is A1:E3) the table format. A range beyond the sheet
    // is refused like a cell.
    void autoFormat(qint64 rows, qint64 columns);

    // Ok, or the first refusal met since the workbook was made.
    Result result() const { return m_result; }

    // Writes the workbook to `path` as a whole: into a temporary file of the
    // same folder, read back, and renamed over `path` when complete. Gives
    // result() when that is a refusal, and writes nothing then. A failed
    // write leaves no file behind and `path` as it was.
    Result save(const QString &path);

    // Saves the workbook into a fresh folder of its own under the temporary
    // folder, named after the sheet (a plain file name ending in ".xlsx"), and
    // opens it in the desktop's default program. WriteFailed when it could not
    // be written whole, NoProgram when the program could not be started or
    // reported failure (Shell::OpenFile); nothing is opened then, and the
    // folder is removed again.
    Result show();

    // The system's reason why the last save() or show() gave WriteFailed
    // ("No space left on device"); empty when it is not known.
    QString failure() const { return m_failure; }

    // The file show() wrote and opened; empty before.
    QString path() const { return m_path; }

private:
    bool refuse(Result why);
    bool write(const QByteArray &fileName, QString *reason) const;

    QString m_sheetName;
    std::vector<QList<QString>> m_rows; // cell texts by row, then column
    std::vector<double> m_widths;       // fitted width by column; 0: not fitted
    qint64 m_widestRow = 0;             // cells of the widest row so far
    qint64 m_formatRows = 0;
    qint64 m_formatColumns = 0;
    Result m_result = Ok;
    QString m_path;
    QString m_failure;
};
