// Reads back what a test wrote as .xlsx: the sheet names, the first sheet's
// cells, column widths and the cell styles, the way the spreadsheet reads them
// ("_xHHHH_" in a text is the character HHHH, "_x005F_" a plain "_").
// The parts are taken out of the zip by `unzip -p`; that is enough for tests.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>

class XlsxReader {
public:
    struct Cell {
        QString type;         // the t attribute: "inlineStr", "s", "str", "" (blank or number)
        QString text;         // the text the spreadsheet shows
        int style = 0;        // the s attribute
        bool formula = false; // an <f> element is present
    };
    struct Style {
        bool bold = false;
        bool filled = false;   // a solid fill
        bool bordered = false; // a border on all four sides
    };

    explicit XlsxReader(const QString &path);

    // True when the zip held a workbook and its first sheet.
    bool isValid() const { return m_valid; }
    // One part of the zip ("xl/workbook.xml"); empty when absent.
    QByteArray part(const QString &name) const;

    QStringList sheetNames() const { return m_sheetNames; }
    // Cells of the first sheet by (row, column), both from 0.
    const QMap<std::pair<int, int>, Cell> &cells() const { return m_cells; }
    // The cell at row and column (from 0), or nullptr when it is not written.
    const Cell *cell(int row, int column) const;
    // The text of the cell, empty when it is not written.
    QString text(int row, int column) const;
    // The width set for a column (from 0), 0 when none is set.
    double columnWidth(int column) const { return m_widths.value(column, 0.0); }
    Style style(int index) const { return m_styles.value(index); }

private:
    void readWorkbook();
    void readSharedStrings();
    void readStyles();
    void readSheet();

    QString m_path;
    bool m_valid = false;
    QStringList m_sheetNames;
    QStringList m_shared;
    QMap<std::pair<int, int>, Cell> m_cells;
    QMap<int, double> m_widths;
    QList<Style> m_styles;
};
