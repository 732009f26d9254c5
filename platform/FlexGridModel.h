// The cells of a FlexGrid: a table model over a vector of rows, with the
// indexes that make the windows' duplicate tests and "first Pending row"
// searches cost no scan.
//
// Every row carries a key that never changes while the row lives and that
// grows along the rows (a row inserted between two others gets a key between
// theirs). The indexes hold keys, not row numbers, so removing a row shifts
// nothing in them; a key is turned back into its row number by a binary
// search over the keys. An indexed column keeps, for each text, the keys of
// the rows that hold exactly that text (case included): most texts are held
// by one row, whose key is kept inline; a text held by several rows keeps
// their keys in an ordered set instead, and goes back inline when one is left.
// The answers are those of a scan from the top: the first row that holds the
// text, how many rows hold it.
//
// Costs: appending a row or writing a cell O(log n); inserting a row in the
// middle and removing a row O(n) (the vector moves), and now and then an
// insert in the middle renumbers the keys (O(n log n)); removing k rows at
// once O(n + k log n); a row-count change or Clear is one model reset.
//
// Removing many rows at once tells listeners as Qt's model contract asks: one
// rowsAboutToBeRemoved/rowsRemoved pair per run of adjacent rows, from the
// bottom up, the model after each pair holding exactly the rows not yet
// removed. The vector is not moved per run: the removed rows become a gap in
// it that grows upwards, each kept row crossing the gap once, and rows are
// numbered around the gap until the end closes it. Between the signals of a
// removal, listeners may read the model and write cells, but not add or
// remove rows or columns.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

class FlexGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FlexGridModel(QObject *parent = nullptr);

    // QAbstractTableModel: the display text and the background colour set
    // for a cell (none for a cell without one).
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    int rows() const { return int(m_keys.size() - m_gapSize); }
    int cols() const { return m_cols; }
    // Row and column counts; one model reset each. New cells are empty.
    void setRowCount(int rows);
    void setColumnCount(int cols);

    // Cells; row and col must be valid.
    const QString &text(int row, int col) const;
    void setText(int row, int col, const QString &text);
    // Inserts a row before row (rows() appends) holding cells from column 0
    // on; cells beyond the column count are dropped.
    void insertRow(int row, const QStringList &cells);
    void removeRow(int row);
    // Removes the rows given, ascending, without repeats, each valid.
    void removeRows(const std::vector<int> &sortedRows);
    // Empties every cell and drops every background colour; one model reset.
    void clearCells();

    // The colour set for a cell, or an invalid colour when none was set.
    QColor backColor(int row, int col) const;
    void setBackColor(int row, int col, const QColor &color);

    // Indexes. A column may be indexed before it exists; it is indexed from
    // the moment the column count reaches it.
    void addIndexedColumn(int col);
    bool isIndexed(int col) const { return m_indexes.count(col) != 0; }
    // The status column is indexed; its status text is the one counted.
    void setStatusColumn(int col, const QString &statusText);
    int statusColumn() const { return m_statusCol; }
    QString statusText() const { return m_statusText; }

    // The first row at or below fromRow whose cell in col equals text
    // exactly, or -1. A column without an index is scanned.
    int findRow(int col, const QString &text, int fromRow = 0) const;
    // How many rows hold exactly text in col.
    int countText(int col, const QString &text) const;

private:
    using Key = quint64;
    // The keys of the rows holding one text: `one` alone while `many` is
    // null, else the keys in `many` (two or more). Never empty in an index.
    struct Bucket {
        Key one = 0;
        std::unique_ptr<std::set<Key>> many;
        size_t size() const { return many ? many->size() : 1; }
        // The first key not below key, or 0 when there is none.
        Key firstFrom(Key key) const;
        void add(Key key);
        // False when key was the last one: the bucket is then to be dropped.
        bool remove(Key key);
    };
    struct ColumnIndex {
        std::unordered_map<QString, Bucket> buckets;
    };

    // Where row lies in the vectors: rows from the gap on lie beyond it.
    size_t place(int row) const { return size_t(row) < m_gapStart ? size_t(row) : size_t(row) + m_gapSize; }
    Key keyOf(int row) const { return m_keys[place(row)]; }
    int rowOfKey(Key key) const;
    Key freeKey(int row) const;
    Key keyForInsert(int row);
    void renumberKeys();
    void rebuildIndexes();
    void indexAdd(int col, const QString &text, Key key);
    void indexRemove(int col, const QString &text, Key key);
    void dropRowExtras(int row);

    int m_cols = 0;
    std::vector<Key> m_keys;          // ascending, one per row
    std::vector<QStringList> m_cells; // one list per row, at most m_cols long (shorter: the rest is empty)
    // The gap in m_keys and m_cells while removeRows works; empty otherwise.
    size_t m_gapStart = 0;
    size_t m_gapSize = 0;
    std::map<int, ColumnIndex> m_indexes;
    QHash<QPair<Key, int>, QColor> m_colors;
    int m_statusCol = -1;
    QString m_statusText;
};
