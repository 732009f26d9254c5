#include "Workbook.h"

#include "FileWrite.h"
#include "Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

// Why the library could not finish a workbook. Where it failed on a file (its
// temporary files, the zip), errno holds the system's reason, as the library's
// own report of these errors says.
QString libraryError(lxw_error error, int savedErrno)
{
    switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        if (savedErrno != 0)
            return FileWrite::SystemError(savedErrno);
        break;
    default:
        break;
    }
    return QString::fromLocal8Bit(lxw_strerror(error));
}

// ------------------------------------------------------------ wholeness check
//
// The library builds every part of the workbook in a temporary file and copies
// that file into the zip without asking whether it could be written whole: on
// a full disk a part is cut short, and the zip around it is still well-formed.
// So a written workbook is read back before it counts as written: each part
// must inflate to the size and checksum the zip's directory gives, and each
// XML part must end with the end tag of its root element.

quint16 le16(const char *p)
{
    return quint16(uchar(p[0]) | uchar(p[1]) << 8);
}

quint32 le32(const char *p)
{
    return quint32(le16(p)) | quint32(le16(p + 2)) << 16;
}

// The zip's records, as the format gives them.
constexpr quint32 LocalHeaderSignature = 0x04034b50;
constexpr quint32 DirectoryEntrySignature = 0x02014b50;
constexpr quint32 DirectoryEndSignature = 0x06054b50;
constexpr int LocalHeaderSize = 30;
constexpr int DirectoryEntrySize = 46;
constexpr int DirectoryEndSize = 22;
constexpr qint64 LongestZipComment = 65535;
constexpr int Stored = 0;
constexpr int Deflated = 8;

// The bytes of one part as they come out of the zip: their count, checksum,
// first bytes (where the root element starts) and last bytes.
class PartReader {
public:
    void take(const char *data, qsizetype size)
    {
        m_size += size;
        m_crc = crc32(m_crc, reinterpret_cast<const Bytef *>(data), uInt(size));
        if (m_head.size() < HeadBytes)
            m_head.append(data, std::min(size, HeadBytes - m_head.size()));
        m_tail.append(data + std::max<qsizetype>(0, size - TailBytes), std::min(size, TailBytes));
        if (m_tail.size() > 2 * TailBytes)
            m_tail.remove(0, m_tail.size() - TailBytes);
    }
    quint64 size() const { return m_size; }
    quint32 crc() const { return quint32(m_crc); }

    // True when the XML text ends with the end of its root element.
    bool endsItsRootElement() const
    {
        qsizetype start = 0;
        for (;;) {
            start = m_head.indexOf('<', start);
            if (start < 0 || start + 1 >= m_head.size())
                return false;
            const char next = m_head.at(start + 1);
            if (next != '?' && next != '!')
                break;
            start = m_head.indexOf('>', start);
            if (start < 0)
                return false;
        }
        qsizetype nameEnd = start + 1;
        while (nameEnd < m_head.size() && !std::strchr(" \t\r\n/>", m_head.at(nameEnd)))
            ++nameEnd;
        const QByteArray name = m_head.mid(start + 1, nameEnd - start - 1);
        const QByteArray tail = m_tail.trimmed();
        if (name.isEmpty())
            return false;
        if (tail.endsWith("</" + name + '>'))
            return true;
        // A root element without content: nothing but blanks follows its "/>".
        const qsizetype tagEnd = m_head.indexOf('>', nameEnd);
        return tagEnd > 0 && m_head.at(tagEnd - 1) == '/' && quint64(m_head.size()) == m_size
               && m_head.mid(tagEnd + 1).trimmed().isEmpty();
    }

private:
    static constexpr qsizetype HeadBytes = 4096;
    static constexpr qsizetype TailBytes = 256;
    quint64 m_size = 0;
    uLong m_crc = crc32(0, nullptr, 0);
    QByteArray m_head;
    QByteArray m_tail;
};

// Reads `size` bytes of stored or deflated data from where `file` stands.
bool readPart(QFile &file, int method, quint64 size, PartReader &part)
{
    constexpr qint64 Chunk = 1 << 16;
    QByteArray in(Chunk, Qt::Uninitialized);
    if (method == Stored) {
        for (quint64 left = size; left > 0;) {
            const qint64 got = file.read(in.data(), qint64(std::min<quint64>(left, Chunk)));
            if (got <= 0)
                return false;
            part.take(in.constData(), got);
            left -= quint64(got);
        }
        return true;
    }
    if (method != Deflated)
        return false;
    z_stream stream = {};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    QByteArray out(Chunk, Qt::Uninitialized);
    int status = Z_OK;
    for (quint64 left = size;;) {
        if (stream.avail_in == 0 && left > 0) {
            const qint64 got = file.read(in.data(), qint64(std::min<quint64>(left, Chunk)));
            if (got <= 0)
                break;
            left -= quint64(got);
            stream.next_in = reinterpret_cast<Bytef *>(in.data());
            stream.avail_in = uInt(got);
        }
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        status = inflate(&stream, Z_NO_FLUSH);
        part.take(out.constData(), out.size() - qsizetype(stream.avail_out));
        // Z_STREAM_END at the end; Z_BUF_ERROR when the data ended before it.
        if (status != Z_OK)
            break;
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END;
}

// True when every part of the zip at `path` is whole (see above).
bool zipIsWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 fileSize = file.size();
    const qint64 tailSize = std::min(fileSize, DirectoryEndSize + LongestZipComment);
    if (tailSize < DirectoryEndSize || !file.seek(fileSize - tailSize))
        return false;
    const QByteArray tail = file.read(tailSize);
    qsizetype end = tail.size() - DirectoryEndSize;
    while (end >= 0 && le32(tail.constData() + end) != DirectoryEndSignature)
        --end;
    if (end < 0)
        return false;
    const char *record = tail.constData() + end;
    const int entries = le16(record + 10);
    const qint64 directorySize = le32(record + 12);
    const qint64 directoryStart = le32(record + 16);
    if (entries == 0 || directoryStart + directorySize > fileSize || !file.seek(directoryStart))
        return false;
    const QByteArray directory = file.read(directorySize);
    if (directory.size() != directorySize)
        return false;

    qsizetype at = 0;
    for (int i = 0; i < entries; ++i) {
        if (at + DirectoryEntrySize > directory.size())
            return false;
        const char *entry = directory.constData() + at;
        if (le32(entry) != DirectoryEntrySignature)
            return false;
        const int method = le16(entry + 10);
        const quint32 crc = le32(entry + 16);
        const quint64 packedSize = le32(entry + 20);
        const quint64 size = le32(entry + 24);
        const int nameLength = le16(entry + 28);
        const qint64 localHeader = le32(entry + 42);
        const QByteArray name(entry + DirectoryEntrySize, qMin<qsizetype>(nameLength, directory.size() - at - DirectoryEntrySize));
        at += DirectoryEntrySize + nameLength + le16(entry + 30) + le16(entry + 32);

        char local[LocalHeaderSize];
        if (!file.seek(localHeader) || file.read(local, LocalHeaderSize) != LocalHeaderSize
            || le32(local) != LocalHeaderSignature)
            return false;
        if (!file.seek(localHeader + LocalHeaderSize + le16(local + 26) + le16(local + 28)))
            return false;
        PartReader part;
        if (!readPart(file, method, packedSize, part) || part.size() != size || part.crc() != crc)
            return false;
        const bool isXml = name.endsWith(".xml") || name.endsWith(".rels");
        if (isXml && !part.endsItsRootElement())
            return false;
    }
    return true;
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

bool Workbook::write(const QByteArray &fileName, QString *reason) const
{
    // Rows go out in order, so the library can keep one row in memory at a time.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(fileName.constData(), &options);
    if (!book) {
        *reason = FileWrite::SystemError(errno);
        return false;
    }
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

    lxw_error error = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    for (size_t c = 0; !error && c < m_widths.size(); ++c) {
        if (m_widths[c] > 0) {
            const auto column = static_cast<lxw_col_t>(c);
            error = worksheet_set_column(sheet, column, column, m_widths[c], nullptr);
        }
    }

    // The rows go to a temporary file of the library's as they are written:
    // a write to it that fails ends the export here, with the system's reason.
    const auto rowsCut = [sheet, reason](bool flush) {
        FILE *rows = sheet->optimize_tmpfile;
        if (!rows || (!std::ferror(rows) && (!flush || std::fflush(rows) == 0)))
            return false;
        *reason = FileWrite::SystemError(errno);
        return true;
    };
    bool cut = false;
    QStringEncoder toUtf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray utf8; // one buffer for every cell's text
    const qint64 rowCount = std::max(static_cast<qint64>(m_rows.size()), m_formatRows);
    for (qint64 r = 0; !error && !cut && r < rowCount; ++r) {
        static const QList<QString> none;
        const QList<QString> &cells = r < static_cast<qint64>(m_rows.size()) ? m_rows[static_cast<size_t>(r)] : none;
        const bool inRange = r < m_formatRows;
        const qint64 columnCount = std::max(cells.size(), inRange ? m_formatColumns : qint64(0));
        for (qint64 c = 0; !error && !cut && c < columnCount; ++c) {
            lxw_format *format = inRange && c < m_formatColumns ? (r == 0 ? header : body) : nullptr;
            const QString text = c < cells.size() ? cells.at(c) : QString();
            const auto row = static_cast<lxw_row_t>(r);
            const auto column = static_cast<lxw_col_t>(c);
            if (text.isEmpty()) {
                if (format)
                    error = worksheet_write_blank(sheet, row, column, format);
            } else {
                const QString stored = escapedForSheet(text);
                utf8.resize(toUtf8.requiredSpace(stored.size()) + 1);
                *toUtf8.appendToBuffer(utf8.data(), stored) = '\0';
                error = worksheet_write_string(sheet, row, column, utf8.constData(), format);
            }
            cut = rowsCut(false);
        }
    }
    if (!error && !cut && sheet)
        cut = rowsCut(true); // what the file still buffers
    if (error)
        *reason = libraryError(error, 0);
    // Closing writes the file and frees the workbook, whatever happened above.
    errno = 0;
    const lxw_error closed = workbook_close(book);
    const int closeErrno = errno;
    if (error || cut)
        return false;
    if (closed != LXW_NO_ERROR) {
        *reason = libraryError(closed, closeErrno);
        return false;
    }
    if (!zipIsWhole(QFile::decodeName(fileName))) {
        reason->clear(); // the system did not say why
        return false;
    }
    return true;
}

Workbook::Result Workbook::save(const QString &path)
{
    m_failure.clear();
    if (m_result != Ok)
        return m_result;
    const QFileInfo target(path);
    QTemporaryFile temporary(target.absolutePath() + QLatin1String("/.") + target.fileName()
                             + QLatin1String(".XXXXXX"));
    if (!temporary.open()) {
        m_failure = temporary.errorString();
        return WriteFailed;
    }
    temporary.close();
    const QByteArray temporaryName = QFile::encodeName(temporary.fileName());
    if (!write(temporaryName, &m_failure))
        return WriteFailed;
    if (std::rename(temporaryName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        m_failure = FileWrite::SystemError(errno);
        return WriteFailed;
    }
    temporary.setAutoRemove(false); // it has become the target
    return Ok;
}

Workbook::Result Workbook::show()
{
    m_failure.clear();
    if (m_result != Ok)
        return m_result;
    const QString temporaryFolder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    QTemporaryDir folder(QDir(temporaryFolder).filePath(QStringLiteral("qv3-workbook-XXXXXX")));
    if (!folder.isValid()) {
        m_failure = folder.errorString();
        return WriteFailed;
    }
    const QString file = folder.filePath(fileNameFor(m_sheetName));
    const Result saved = save(file);
    if (saved != Ok)
        return saved; // the folder goes, and whatever was written in it
    if (!Shell::OpenFile(file))
        return NoProgram;
    folder.setAutoRemove(false); // the spreadsheet program reads it from now on
    m_path = file;
    return Ok;
}
