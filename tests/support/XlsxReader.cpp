/*
 * Reads an .xlsx file's parts out of the zip with an external unzip and parses them with
 * QXmlStreamReader into plain lists and maps that tests query. The constructor runs four passes in
 * a fixed order: sheet names, then the shared string table, then cell formats reduced to bold,
 * solid fill and four-sided border, then the first worksheet's cells and column widths.
 * Shared-string cells take their text from the table filled earlier. Inline texts and shared texts
 * both go through the same run reader and escape decoding. Nothing changes after construction, so
 * the pointers cell() hands out stay valid while the reader lives.
 */
#include "XlsxReader.h"

#include <QProcess>
#include <QXmlStreamReader>

namespace {

// "_xHHHH_" is the character HHHH, read left to right as the spreadsheet does.
QString decodeEscapes(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The test i + 6 < size makes sure all seven characters of the sequence exist before the
        // closing underscore is read.
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x')
            && text.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            // When the four characters are not hex, ok stays false, the underscore is copied as it
            // is, and scanning goes on from the next character.
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                // Together with the loop's ++i this skips all seven characters. A decoded
                // character is never scanned again, so a decoded underscore cannot start a new
                // sequence.
                i += 6;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

// The text of a run container (<si> or <is>) the reader stands in: every <t>
// of it, phonetic runs left out.
QString readRuns(QXmlStreamReader &xml)
{
    // The container's own name marks where to stop, so the same reader serves both <si> and <is>.
    const QString end = xml.name().toString();
    QString text;
    // Depth of open <rPh> elements. A <t> counts only at depth 0, because phonetic runs hold <t>
    // elements of their own.
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("rPh"))
            ++phonetic;
        else if (xml.isEndElement() && xml.name() == QLatin1String("rPh"))
            --phonetic;
        else if (xml.isStartElement() && xml.name() == QLatin1String("t") && phonetic == 0)
            text += xml.readElementText();
        else if (xml.isEndElement() && xml.name() == end)
            break;
    }
    // Decoding runs on the joined text, so a sequence split across two runs is decoded as well.
    return decodeEscapes(text);
}

// "B12" to (11, 1).
std::pair<int, int> cellPosition(const QString &ref)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref.at(i).isLetter(); ++i)
        column = column * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
    return {ref.mid(i).toInt() - 1, column - 1};
}

} // namespace

XlsxReader::XlsxReader(const QString &path)
    : m_path(path)
{
    // Order matters: readSheet stops early when readWorkbook found no sheet names, and it resolves
    // shared-string cells through the list that readSharedStrings fills.
    readWorkbook();
    readSharedStrings();
    readStyles();
    readSheet();
}

QByteArray XlsxReader::part(const QString &name) const
{
    QProcess unzip;
    // unzip -p writes the member to stdout. A failure, a timeout or a missing member gives an
    // empty array, in which the parsers find no elements.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), m_path, name});
    if (!unzip.waitForFinished(30000) || unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

const XlsxReader::Cell *XlsxReader::cell(int row, int column) const
{
    const auto found = m_cells.constFind({row, column});
    // The pointer points into m_cells, which nothing changes after the constructor.
    return found == m_cells.constEnd() ? nullptr : &found.value();
}

QString XlsxReader::text(int row, int column) const
{
    const Cell *found = cell(row, column);
    return found ? found->text : QString();
}

void XlsxReader::readWorkbook()
{
    QXmlStreamReader xml(part(QStringLiteral("xl/workbook.xml")));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet"))
            m_sheetNames.append(xml.attributes().value(QLatin1String("name")).toString());
    }
}

void XlsxReader::readSharedStrings()
{
    QXmlStreamReader xml(part(QStringLiteral("xl/sharedStrings.xml")));
    while (!xml.atEnd()) {
        // The position in m_shared is the index that an "s" cell's <v> holds.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
            m_shared.append(readRuns(xml));
    }
}

void XlsxReader::readStyles()
{
    QList<bool> fontBold;
    QList<bool> fillSolid;
    QList<bool> borderAll;
    QXmlStreamReader xml(part(QStringLiteral("xl/styles.xml")));
    // Name of the last collection element started. It is not cleared at that element's end, so
    // later children are sorted by the most recent collection opened.
    QString list;
    int sides = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        const auto attributes = xml.attributes();
        if (name == QLatin1String("fonts") || name == QLatin1String("fills") || name == QLatin1String("borders")
            || name == QLatin1String("cellXfs") || name == QLatin1String("cellStyleXfs")) {
            // cellStyleXfs is tracked so that its <xf> entries are not taken for cell formats, and
            // m_styles stays indexed the way cellXfs is.
            list = name.toString();
        } else if (list == QLatin1String("fonts") && name == QLatin1String("font")) {
            fontBold.append(false);
        } else if (list == QLatin1String("fonts") && name == QLatin1String("b") && !fontBold.isEmpty()) {
            // A <b> without val reads as empty, which is not "0", so it counts as bold.
            fontBold.last() = attributes.value(QLatin1String("val")) != QLatin1String("0");
        } else if (list == QLatin1String("fills") && name == QLatin1String("patternFill")) {
            // One entry per patternFill in document order, so a fillId indexes it directly.
            fillSolid.append(attributes.value(QLatin1String("patternType")) == QLatin1String("solid"));
        } else if (list == QLatin1String("borders") && name == QLatin1String("border")) {
            borderAll.append(false);
            sides = 0;
        } else if (list == QLatin1String("borders")
                   && (name == QLatin1String("left") || name == QLatin1String("right") || name == QLatin1String("top")
                       || name == QLatin1String("bottom"))) {
            // Only sides that have a style count, and the fourth such side marks the border as
            // complete. Short-circuiting keeps unstyled sides from raising the count.
            if (!attributes.value(QLatin1String("style")).isEmpty() && ++sides == 4)
                borderAll.last() = true;
        } else if (list == QLatin1String("cellXfs") && name == QLatin1String("xf")) {
            Style style;
            // An id beyond the list, or an absent attribute read as 0 when the list is empty,
            // gives false through value().
            style.bold = fontBold.value(attributes.value(QLatin1String("fontId")).toInt());
            style.filled = fillSolid.value(attributes.value(QLatin1String("fillId")).toInt());
            style.bordered = borderAll.value(attributes.value(QLatin1String("borderId")).toInt());
            m_styles.append(style);
        }
    }
}

void XlsxReader::readSheet()
{
    const QByteArray sheet = part(QStringLiteral("xl/worksheets/sheet1.xml"));
    if (sheet.isEmpty() || m_sheetNames.isEmpty())
        return;
    QXmlStreamReader xml(sheet);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == QLatin1String("col")) {
            // min and max are 1-based and inclusive: min 2, max 3, width 12 sets the 0-based
            // columns 1 and 2 to 12.
            const int first = attributes.value(QLatin1String("min")).toInt();
            const int last = attributes.value(QLatin1String("max")).toInt();
            for (int c = first; c <= last; ++c)
                m_widths.insert(c - 1, attributes.value(QLatin1String("width")).toDouble());
        } else if (xml.name() == QLatin1String("c")) {
            Cell cell;
            cell.type = attributes.value(QLatin1String("t")).toString();
            cell.style = attributes.value(QLatin1String("s")).toInt();
            const auto position = cellPosition(attributes.value(QLatin1String("r")).toString());
            QString value;
            // Reads the cell's children up to its own </c>, so the outer loop resumes after this
            // cell.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                    break;
                if (!xml.isStartElement())
                    continue;
                if (xml.name() == QLatin1String("f"))
                    cell.formula = true;
                else if (xml.name() == QLatin1String("v"))
                    value = xml.readElementText();
                else if (xml.name() == QLatin1String("is"))
                    cell.text = readRuns(xml);
            }
            // An "s" cell holds an index into the shared strings, and an unknown index gives empty
            // text. An inlineStr cell already has its text from <is>. Every other type keeps the
            // raw <v>, numbers and formula results alike.
            if (cell.type == QLatin1String("s"))
                cell.text = m_shared.value(value.toInt());
            else if (cell.type != QLatin1String("inlineStr"))
                cell.text = value;
            // When a cell is written twice under the same reference, the later one replaces the
            // earlier.
            m_cells.insert(position, cell);
        }
    }
    // Valid only when the whole sheet parsed without an XML error. It stays false when the sheet
    // or all sheet names were missing.
    m_valid = !xml.hasError();
}
