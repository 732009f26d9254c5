// The cells of a FlexGrid: a table model over a vector of rows, with the
// indexes that make the windows' duplicate tests and "first Pending row"
// searches cost no scan.
//
// A row is one heap block (none while all its cells are empty): the number of
// cells it keeps (trailing empty cells are not kept), where each cell ends,
// then the characters of the cells one after another, one byte a character
// when every character of the row is below U+0100, else the row's UTF-16 as
// it is. Reading a cell makes a QString of it; writing one rebuilds the
// row's block. Any QString comes back as it went in (NUL, lone surrogates).
//
// Every row carries a key that never changes while the row lives and that
// grows along the rows (a row inserted between two others gets a key between
// theirs). The indexes hold keys, not row numbers, so removing a row shifts
// nothing in them; a key is turned back into its row number by a binary
// search over the keys. An indexed column keeps no text: it keeps, for each
// 64-bit hash of a text (seeded afresh in each process, so that pages cannot
// be made to collide on purpose), the keys of the rows whose text has that
// hash: one key inline in an open-addressed table, or, when several rows
// share the hash, their keys in order in chunks of up to 64, going back
// inline when one is left. A bucket remembers whether all its rows hold the
// same text; while they do, one row's cell read tells whether the text asked
// for is theirs. A bucket that two different texts joined ("mixed") has each
// candidate's cell read instead. The answers are those of a scan from the
// top: the first row that holds the text, how many rows hold it.
//
// Costs: appending a row or writing a cell O(log n), plus the length of the
// row written and a chunk of keys moved (a chunk split or emptied also moves
// its bucket's list of chunks: chunks hold up to 64 keys, and two neighbours
// that fit in 32 join); inserting a row in the middle and removing a row O(n)
// (the vector moves), and now and then an insert in the middle renumbers the
// keys (O(n log n)); removing k rows at once O(n + k log n); a row-count
// change or Clear is one model reset. In a mixed bucket, an answer costs
// O(log n) per row of the bucket.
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
#include <QStringView>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

class FlexGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FlexGridModel(QObject *parent = nullptr);
    ~FlexGridModel() override;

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
    QString text(int row, int col) const;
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

    // Tests only: the hash the indexes use from now on (null: the seeded
    // one), so that tests can make texts collide. Set it while no model is
    // indexed, and set it back before the test ends.
    using TextHash = quint64 (*)(QStringView text);
    static void setTextHashForTests(TextHash hash);

private:
    using Key = quint64;

    // A cell's text where it lies: Latin-1 bytes or UTF-16.
    struct CellView {
        const void *data = nullptr;
        qsizetype size = 0;
        bool latin1 = true;
        CellView() = default;
        CellView(QStringView text) : data(text.data()), size(text.size()), latin1(false) {}
        CellView(const char *bytes, qsizetype n) : data(bytes), size(n), latin1(true) {}
        QString toString() const;
        bool equals(const CellView &other) const;
        quint64 hash() const;
    };

    // One row's cells in one heap block, none while every cell is empty.
    class PackedRow {
    public:
        PackedRow() = default;
        // Keeps cells[0..count), the trailing empty ones left out.
        PackedRow(const CellView *cells, int count);
        PackedRow(PackedRow &&other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
        PackedRow &operator=(PackedRow &&other) noexcept;
        PackedRow(const PackedRow &) = delete;
        PackedRow &operator=(const PackedRow &) = delete;
        ~PackedRow();
        int cellCount() const;
        CellView cell(int col) const; // empty beyond the cells kept
        void setCell(int col, QStringView text);
        void truncate(int cols);

    private:
        unsigned char *m_block = nullptr;
    };

    // Marks an inline slot whose keys are in ColumnIndex::many; no row's key.
    static constexpr Key kManyKeys = ~Key(0);
    // Keys in ascending order, in chunks of at most kChunkKeys, each chunk
    // grown as it fills and split in two when a key comes into a full one
    // (a key beyond the last one starts a chunk of its own instead).
    class SortedKeys {
    public:
        static constexpr size_t kChunkKeys = 64;
        size_t size() const { return m_size; }
        Key first() const { return m_chunks.front().front(); }
        void insert(Key key);
        void erase(Key key);
        // visit(key) for each key not below from, ascending, until it returns false.
        template <typename Visit>
        void visitFrom(Key from, Visit visit) const
        {
            if (m_chunks.empty())
                return;
            const size_t start = chunkFor(from);
            for (size_t c = start; c < m_chunks.size(); ++c) {
                const std::vector<Key> &chunk = m_chunks[c];
                auto it = c == start ? std::lower_bound(chunk.begin(), chunk.end(), from) : chunk.begin();
                for (; it != chunk.end(); ++it) {
                    if (!visit(*it))
                        return;
                }
            }
        }

    private:
        // The first chunk whose last key is not below key, else the last one.
        size_t chunkFor(Key key) const;
        std::vector<std::vector<Key>> m_chunks; // none empty
        size_t m_size = 0;
    };
    // The rows of a hash shared by two or more.
    struct Many {
        SortedKeys keys;
        bool mixed = false; // the rows do not all hold one text
    };
    // Open addressing, linear probing; a slot with key 0 is free.
    struct Slot {
        quint64 hash = 0;
        Key key = 0; // the one row's key, or kManyKeys
    };
    struct ColumnIndex {
        std::vector<Slot> table; // a power of two long, or empty
        size_t used = 0;
        std::unordered_map<quint64, Many> many;
        size_t home(quint64 hash) const;
        const Slot *find(quint64 hash) const;
        // The slot of hash, made (key 0) when there is none.
        Slot &slotFor(quint64 hash);
        void erase(const Slot *slot);
        void resize(size_t size);
        void clear();
    };

    // Where row lies in the vectors: rows from the gap on lie beyond it.
    size_t place(int row) const { return size_t(row) < m_gapStart ? size_t(row) : size_t(row) + m_gapSize; }
    Key keyOf(int row) const { return m_keys[place(row)]; }
    CellView cellAt(int row, int col) const { return m_rows[place(row)].cell(col); }
    int rowOfKey(Key key) const;
    Key freeKey(int row) const;
    Key keyForInsert(int row);
    void renumberKeys();
    void rebuildIndexes();
    void indexAdd(int col, const CellView &text, Key key);
    void indexRemove(int col, const CellView &text, Key key);
    // The first row from fromKey on whose cell in col is text, or -1; how
    // many rows hold it.
    int indexFind(const ColumnIndex &index, int col, const QString &text, Key fromKey) const;
    int indexCount(const ColumnIndex &index, int col, const QString &text) const;
    void dropRowExtras(int row);

    int m_cols = 0;
    std::vector<Key> m_keys;       // ascending, one per row
    std::vector<PackedRow> m_rows; // one per row, at most m_cols cells kept
    // The gap in m_keys and m_rows while removeRows works; empty otherwise.
    size_t m_gapStart = 0;
    size_t m_gapSize = 0;
    std::map<int, ColumnIndex> m_indexes;
    QHash<QPair<Key, int>, QColor> m_colors;
    int m_statusCol = -1;
    QString m_statusText;
};
