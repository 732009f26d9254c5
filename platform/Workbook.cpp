#include "Workbook.h"

#include "Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>

namespace {

// Room added to a fitted column beyond its longest text, in characters, so the
// last character is never cut by the cell's margin.
constexpr double FitPadding = 1.0;
// The name the spreadsheet gives a sheet that was not named.
const char DefaultSheetName[] = "Sheet1";
// Table format colours: white header text on a blue fill, as table styles do.
constexpr lxw_color_t HeaderFill = 0x4472C4;
constexpr lxw_color_t HeaderText = 0xFFFFFF;

bool isForbiddenInSheetName(QChar c)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    return c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c);
}

// Cuts `text` to at most `length` UTF-16 units without splitting a pair.
QString cutTo(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

// A cell's text as the sheet stores it. The spreadsheet reads "_xHHHH_" in a
// text as the character HHHH, so:
// - a text that holds such a sequence itself gets its "_" written as
//   "_x005F_", so that it reads back unchanged;
// - a character that XML cannot hold (the controls but tab and line feed, NUL
//   included, and U+FFFE and U+FFFF) is written as its "_xHHHH_", so that the
//   file stays well-formed and the text comes back whole. Carriage return is
//   written so too: an XML reader would turn a raw one into a line feed.
QString escapedForSheet(const QString &text)
{
    static const auto isHex = [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    };
    static const auto needsEscape = [](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t' && u != u'\n') || u == 0xFFFE || u == 0xFFFF;
    };
    const auto startsEscape = [&text](qsizetype i) {
        return text.at(i) == QLatin1Char('_') && i + 6 < text.size()
            && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X')) && isHex(text.at(i + 2))
            && isHex(text.at(i + 3)) && isHex(text.at(i + 4)) && isHex(text.at(i + 5))
            && text.at(i + 6) == QLatin1Char('_');
    };
    qsizetype i = 0;
    while (i < text.size() && !needsEscape(text.at(i)) && !startsEscape(i))
        ++i;
    if (i == text.size())
        return text;
    QString out = text.left(i);
    out.reserve(text.size() + 16);
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (needsEscape(c) || startsEscape(i))
            out += QStringLiteral("_x") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'))
                + QLatin1Char('_');
        else
            out += c;
    }
    return out;
}

// Width of `text` in characters of the sheet's standard font: its longest
// line, with the characters of East Asian scripts and full-width forms
// counted twice, as they are drawn twice as wide.
double textWidth(const QString &text)
{
    double longest = 0;
    double line = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\n' || c == u'\r') {
            longest = std::max(longest, line);
            line = 0;
        } else if (QChar::isLowSurrogate(c)) {
            continue; // the pair was counted at its first half
        } else {
            line += (c >= 0x2E80 && c < 0xD800) || (c >= 0xF900 && c < 0xFFF0) ? 2 : 1;
        }
    }
    return std::max(longest, line);
}

// A plain file name for a workbook whose sheet is `sheetName` (already
// cleaned, so it holds no "/" and no control character).
QString fileNameFor(const QString &sheetName)
{
    QString name = sheetName;
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.trimmed().isEmpty())
        name = QLatin1String(DefaultSheetName);
    return name + QLatin1String(".xlsx");
}

} // namespace

Workbook::Workbook(const QString &sheetName)
    : m_sheetName(cleanSheetName(sheetName))
{
}

QString Workbook::cleanSheetName(const QString &name)
{
    QString clean = name;
    for (QChar &c : clean) {
        if (isForbiddenInSheetName(c))
            c = QLatin1Char('_');
    }
    clean = cutTo(clean, MaxSheetName);
    while (clean.startsWith(QLatin1Char('\'')))
        clean.remove(0, 1);
    while (clean.endsWith(QLatin1Char('\'')))
        clean.chop(1);
    if (clean.isEmpty() || clean.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
        return QLatin1String(DefaultSheetName);
    return clean;
}

Workbook::Result Workbook::fits(qint64 rows, qint64 columns)
{
    if (rows > MaxRows)
        return TooManyRows;
    if (columns > MaxColumns)
        return TooManyColumns;
    return Ok;
}

bool Workbook::refuse(Result why)
{
    if (m_result == Ok)
        m_result = why;
    return false;
}

bool Workbook::setCell(qint64 row, qint64 column, const QString &text)
{
    if (row < 0 || column < 0)
        return refuse(row < 0 ? TooManyRows : TooManyColumns);
    const Result room = fits(row + 1, column + 1);
    if (room != Ok)
        return refuse(room);
    if (static_cast<qint64>(m_rows.size()) <= row)
        m_rows.resize(static_cast<size_t>(row) + 1);
    QList<QString> &cells = m_rows[static_cast<size_t>(row)];
    if (cells.size() <= column) {
        // Rows are mostly as wide as the ones before: one allocation a row.
        m_widestRow = std::max(m_widestRow, column + 1);
        cells.reserve(m_widestRow);
        cells.resize(column + 1);
    }
    cells[column] = cutTo(text, MaxCellText);
    return true;
}

void Workbook::autoFitColumn(qint64 column)
{
    if (column < 0 || column >= MaxColumns) {
        refuse(TooManyColumns);
        return;
    }
    double longest = 0;
    for (const QList<QString> &cells : m_rows) {
        if (column < cells.size())
            longest = std::max(longest, textWidth(cells.at(column)));
    }
    if (static_cast<qint64>(m_widths.size()) <= column)
        m_widths.resize(static_cast<size_t>(column) + 1, 0.0);
    m_widths[static_cast<size_t>(column)] = std::min(MaxColumnWidth, longest + FitPadding);
}

void Workbook::autoFormat(qint64 rows, qint64 columns)
{
    const Result room = fits(rows, columns);
    if (room != Ok) {
        refuse(room);
        return;
    }
    m_formatRows = std::max<qint64>(rows, 0);
    m_formatColumns = std::max<qint64>(columns, 0);
}

bool Workbook::write(const QByteArray &fileName) const
{
    // Rows go out in order, so the library can keep one row in memory at a time.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(fileName.constData(), &options);
    if (!book)
        return false;
    lxw_worksheet *sheet = workbook_add_worksheet(book, m_sheetName.toUtf8().constData());
    if (!sheet)
        sheet = workbook_add_worksheet(book, nullptr);

    lxw_format *header = nullptr;
    lxw_format *body = nullptr;
    if (m_formatRows > 0 && m_formatColumns > 0) {
        header = workbook_add_format(book);
        format_set_bold(header);
        format_set_font_color(header, HeaderText);
        format_set_pattern(header, LXW_PATTERN_SOLID);
        format_set_bg_color(header, HeaderFill);
        format_set_border(header, LXW_BORDER_THIN);
        body = workbook_add_format(book);
        format_set_border(body, LXW_BORDER_THIN);
    }

    bool written = sheet != nullptr;
    for (size_t c = 0; written && c < m_widths.size(); ++c) {
        if (m_widths[c] > 0) {
            const auto column = static_cast<lxw_col_t>(c);
            written = worksheet_set_column(sheet, column, column, m_widths[c], nullptr) == LXW_NO_ERROR;
        }
    }

    QStringEncoder toUtf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray utf8; // one buffer for every cell's text
    const qint64 rowCount = std::max(static_cast<qint64>(m_rows.size()), m_formatRows);
    for (qint64 r = 0; written && r < rowCount; ++r) {
        static const QList<QString> none;
        const QList<QString> &cells = r < static_cast<qint64>(m_rows.size()) ? m_rows[static_cast<size_t>(r)] : none;
        const bool inRange = r < m_formatRows;
        const qint64 columnCount = std::max(cells.size(), inRange ? m_formatColumns : qint64(0));
        for (qint64 c = 0; written && c < columnCount; ++c) {
            lxw_format *format = inRange && c < m_formatColumns ? (r == 0 ? header : body) : nullptr;
            const QString text = c < cells.size() ? cells.at(c) : QString();
            const auto row = static_cast<lxw_row_t>(r);
            const auto column = static_cast<lxw_col_t>(c);
            if (text.isEmpty()) {
                if (format)
                    written = worksheet_write_blank(sheet, row, column, format) == LXW_NO_ERROR;
                continue;
            }
            const QString stored = escapedForSheet(text);
            utf8.resize(toUtf8.requiredSpace(stored.size()) + 1);
            *toUtf8.appendToBuffer(utf8.data(), stored) = '\0';
            written = worksheet_write_string(sheet, row, column, utf8.constData(), format) == LXW_NO_ERROR;
        }
    }
    // Closing writes the file and frees the workbook, whatever happened above.
    const bool closed = workbook_close(book) == LXW_NO_ERROR;
    return written && closed;
}

Workbook::Result Workbook::save(const QString &path) const
{
    if (m_result != Ok)
        return m_result;
    const QFileInfo target(path);
    QTemporaryFile temporary(target.absolutePath() + QLatin1String("/.") + target.fileName()
                             + QLatin1String(".XXXXXX"));
    if (!temporary.open())
        return WriteFailed;
    temporary.close();
    const QByteArray temporaryName = QFile::encodeName(temporary.fileName());
    if (!write(temporaryName))
        return WriteFailed;
    if (std::rename(temporaryName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return WriteFailed;
    temporary.setAutoRemove(false); // it has become the target
    return Ok;
}

Workbook::Result Workbook::show()
{
    if (m_result != Ok)
        return m_result;
    const QString temporaryFolder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    QTemporaryDir folder(QDir(temporaryFolder).filePath(QStringLiteral("qv3-workbook-XXXXXX")));
    if (!folder.isValid())
        return WriteFailed;
    const QString file = folder.filePath(fileNameFor(m_sheetName));
    const Result saved = save(file);
    if (saved != Ok)
        return saved;
    if (!Shell::OpenFile(file))
        return NoProgram;
    folder.setAutoRemove(false); // the spreadsheet program reads it from now on
    m_path = file;
    return Ok;
}
