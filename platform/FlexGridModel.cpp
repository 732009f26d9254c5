#include "FlexGridModel.h"

#include <QVarLengthArray>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

// Keys of appended rows lie this far apart, so that rows inserted between
// two others find a free key between theirs for a long while.
static constexpr quint64 kKeyGap = quint64(1) << 20;

// Qt's string hash under the process's random seed, taken once: a seed
// changed later must not move the texts already indexed.
static quint64 seededHash(QStringView text)
{
    static const size_t seed = QHashSeed::globalSeed();
    return quint64(qHash(text, seed));
}

static FlexGridModel::TextHash textHash = seededHash;

void FlexGridModel::setTextHashForTests(TextHash hash)
{
    textHash = hash ? hash : seededHash;
}

FlexGridModel::FlexGridModel(QObject *parent) : QAbstractTableModel(parent) {}

FlexGridModel::~FlexGridModel() = default;

int FlexGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows();
}

int FlexGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_cols;
}

QVariant FlexGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows() || index.column() >= m_cols)
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return text(index.row(), index.column());
    if (role == Qt::BackgroundRole) {
        const QColor color = backColor(index.row(), index.column());
        return color.isValid() ? QVariant(color) : QVariant();
    }
    return QVariant();
}

QString FlexGridModel::text(int row, int col) const
{
    return cellAt(row, col).toString();
}

void FlexGridModel::setText(int row, int col, const QString &text)
{
    PackedRow &cells = m_rows[place(row)];
    const CellView old = cells.cell(col);
    const CellView wanted{QStringView(text)};
    if (old.equals(wanted))
        return;
    if (isIndexed(col)) {
        indexRemove(col, old, keyOf(row));
        indexAdd(col, wanted, keyOf(row));
    }
    cells.setCell(col, text);
    const QModelIndex at = index(row, col);
    emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
}

void FlexGridModel::insertRow(int row, const QStringList &cells)
{
    Q_ASSERT(m_gapSize == 0); // no row or column comes or goes during removeRows
    const Key key = keyForInsert(row);
    const int count = int(std::min<qsizetype>(cells.size(), m_cols));
    QVarLengthArray<CellView, 8> views;
    for (int col = 0; col < count; ++col)
        views.append(CellView{QStringView(cells.at(col))});
    beginInsertRows(QModelIndex(), row, row);
    m_keys.insert(m_keys.begin() + row, key);
    m_rows.insert(m_rows.begin() + row, PackedRow(views.data(), count));
    for (auto &[col, index] : m_indexes) {
        if (col < m_cols)
            indexAdd(col, col < count ? views[col] : CellView(), key);
    }
    endInsertRows();
}

void FlexGridModel::removeRow(int row)
{
    Q_ASSERT(m_gapSize == 0);
    beginRemoveRows(QModelIndex(), row, row);
    dropRowExtras(row);
    m_keys.erase(m_keys.begin() + row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void FlexGridModel::removeRows(const std::vector<int> &sortedRows)
{
    Q_ASSERT(m_gapSize == 0);
    Q_ASSERT(std::is_sorted(sortedRows.begin(), sortedRows.end()));
    if (sortedRows.empty())
        return;
    // The removed rows become a gap in the vectors. Runs of adjacent rows go
    // from the bottom up; the kept rows between a run and the gap move down
    // across the gap, which then starts at the run's first row. Every kept
    // row moves at most twice: across the gap, and when the gap closes.
    const size_t size = m_keys.size();
    m_gapStart = size;
    size_t last = sortedRows.size();
    while (last > 0) {
        size_t first = last - 1;
        while (first > 0 && sortedRows[first - 1] == sortedRows[first] - 1)
            --first;
        const int firstRow = sortedRows[first];
        const int lastRow = sortedRows[last - 1];
        beginRemoveRows(QModelIndex(), firstRow, lastRow);
        for (int row = firstRow; row <= lastRow; ++row)
            dropRowExtras(row);
        const size_t keptFrom = size_t(lastRow) + 1;
        if (m_gapSize > 0) {
            const size_t gapEnd = m_gapStart + m_gapSize;
            std::move_backward(m_keys.begin() + keptFrom, m_keys.begin() + m_gapStart, m_keys.begin() + gapEnd);
            std::move_backward(m_rows.begin() + keptFrom, m_rows.begin() + m_gapStart, m_rows.begin() + gapEnd);
        }
        m_gapSize += size_t(lastRow - firstRow + 1);
        m_gapStart = size_t(firstRow);
        endRemoveRows();
        last = first;
    }
    // Closing the gap moves no row's number: no signal.
    const size_t gapEnd = m_gapStart + m_gapSize;
    std::move(m_keys.begin() + gapEnd, m_keys.end(), m_keys.begin() + m_gapStart);
    std::move(m_rows.begin() + gapEnd, m_rows.end(), m_rows.begin() + m_gapStart);
    m_keys.resize(size - m_gapSize);
    m_rows.resize(size - m_gapSize);
    m_gapStart = 0;
    m_gapSize = 0;
}

// Takes a row's keys out of the indexes and drops its colours.
void FlexGridModel::dropRowExtras(int row)
{
    const Key key = keyOf(row);
    for (auto &[col, index] : m_indexes) {
        if (col < m_cols)
            indexRemove(col, cellAt(row, col), key);
    }
    if (!m_colors.isEmpty()) {
        for (int col = 0; col < m_cols; ++col)
            m_colors.remove(qMakePair(key, col));
    }
}

void FlexGridModel::setRowCount(int count)
{
    Q_ASSERT(m_gapSize == 0);
    if (count == rows())
        return;
    beginResetModel();
    if (count < rows()) {
        for (int row = rows() - 1; row >= count; --row)
            dropRowExtras(row);
        m_keys.resize(size_t(count));
        m_rows.resize(size_t(count));
    } else {
        m_keys.reserve(size_t(count));
        m_rows.reserve(size_t(count));
        while (rows() < count) {
            const Key key = keyForInsert(rows());
            m_keys.push_back(key);
            m_rows.emplace_back();
            for (auto &[col, index] : m_indexes) {
                if (col < m_cols)
                    indexAdd(col, CellView(), key);
            }
        }
    }
    endResetModel();
}

void FlexGridModel::setColumnCount(int count)
{
    Q_ASSERT(m_gapSize == 0);
    if (count == m_cols)
        return;
    beginResetModel();
    if (count < m_cols) {
        for (PackedRow &cells : m_rows)
            cells.truncate(count);
        for (auto it = m_colors.begin(); it != m_colors.end();) {
            if (it.key().second >= count)
                it = m_colors.erase(it);
            else
                ++it;
        }
    }
    m_cols = count;
    rebuildIndexes();
    endResetModel();
}

void FlexGridModel::clearCells()
{
    Q_ASSERT(m_gapSize == 0);
    beginResetModel();
    for (PackedRow &cells : m_rows)
        cells = PackedRow();
    m_colors.clear();
    rebuildIndexes();
    endResetModel();
}

QColor FlexGridModel::backColor(int row, int col) const
{
    return m_colors.value(qMakePair(keyOf(row), col));
}

void FlexGridModel::setBackColor(int row, int col, const QColor &color)
{
    m_colors.insert(qMakePair(keyOf(row), col), color);
    const QModelIndex at = index(row, col);
    emit dataChanged(at, at, {Qt::BackgroundRole});
}

void FlexGridModel::addIndexedColumn(int col)
{
    Q_ASSERT(m_gapSize == 0);
    if (col < 0 || isIndexed(col))
        return;
    m_indexes[col];
    if (col >= m_cols)
        return;
    for (size_t row = 0; row < m_keys.size(); ++row)
        indexAdd(col, m_rows[row].cell(col), m_keys[row]);
}

void FlexGridModel::setStatusColumn(int col, const QString &statusText)
{
    addIndexedColumn(col);
    m_statusCol = col;
    m_statusText = statusText;
}

int FlexGridModel::findRow(int col, const QString &text, int fromRow) const
{
    if (col < 0 || col >= m_cols)
        return -1;
    fromRow = std::max(fromRow, 0);
    if (fromRow >= rows())
        return -1;
    const auto indexed = m_indexes.find(col);
    if (indexed == m_indexes.end()) {
        const CellView wanted{QStringView(text)};
        for (int row = fromRow; row < rows(); ++row) {
            if (cellAt(row, col).equals(wanted))
                return row;
        }
        return -1;
    }
    return indexFind(indexed->second, col, text, fromRow == 0 ? 0 : keyOf(fromRow));
}

int FlexGridModel::countText(int col, const QString &text) const
{
    if (col < 0 || col >= m_cols)
        return 0;
    const auto indexed = m_indexes.find(col);
    if (indexed == m_indexes.end()) {
        const CellView wanted{QStringView(text)};
        int count = 0;
        for (int row = 0; row < rows(); ++row)
            count += cellAt(row, col).equals(wanted) ? 1 : 0;
        return count;
    }
    return indexCount(indexed->second, col, text);
}

// The keys ascend along the rows, on either side of a gap.
int FlexGridModel::rowOfKey(Key key) const
{
    const auto beforeGap = m_keys.begin() + m_gapStart;
    const auto found = std::lower_bound(m_keys.begin(), m_gapSize == 0 ? m_keys.end() : beforeGap, key);
    if (m_gapSize == 0 || found != beforeGap)
        return int(found - m_keys.begin());
    const auto beyond = std::lower_bound(beforeGap + m_gapSize, m_keys.end(), key);
    return int(beyond - m_keys.begin() - m_gapSize);
}

// A free key between those of the rows around the insertion point, or 0 when
// there is none (keys start at kKeyGap, so 0 is never a row's key, and stay
// below kManyKeys).
FlexGridModel::Key FlexGridModel::freeKey(int row) const
{
    const Key below = row > 0 ? m_keys[size_t(row - 1)] : 0;
    if (row == rows())
        return below < kManyKeys - kKeyGap ? below + kKeyGap : 0;
    const Key above = m_keys[size_t(row)];
    return above - below >= 2 ? below + (above - below) / 2 : 0;
}

// When there is no room left, every key is given out afresh first; then
// there is room, since the new keys lie kKeyGap apart.
FlexGridModel::Key FlexGridModel::keyForInsert(int row)
{
    Key key = freeKey(row);
    if (key == 0) {
        renumberKeys();
        key = freeKey(row);
    }
    return key;
}

void FlexGridModel::renumberKeys()
{
    QHash<QPair<Key, int>, QColor> colors;
    for (auto it = m_colors.cbegin(); it != m_colors.cend(); ++it) {
        const int row = rowOfKey(it.key().first);
        colors.insert(qMakePair(Key(row + 1) * kKeyGap, it.key().second), it.value());
    }
    m_colors = colors;
    for (size_t row = 0; row < m_keys.size(); ++row)
        m_keys[row] = Key(row + 1) * kKeyGap;
    rebuildIndexes();
}

void FlexGridModel::rebuildIndexes()
{
    for (auto &[col, index] : m_indexes) {
        index.clear();
        if (col >= m_cols)
            continue;
        for (size_t row = 0; row < m_keys.size(); ++row)
            indexAdd(col, m_rows[row].cell(col), m_keys[row]);
    }
}

// ---------------------------------------------------------------- indexes

void FlexGridModel::indexAdd(int col, const CellView &text, Key key)
{
    ColumnIndex &index = m_indexes[col];
    const quint64 hash = text.hash();
    Slot &slot = index.slotFor(hash);
    if (slot.key == 0) {
        slot.key = key;
        return;
    }
    if (slot.key == key)
        return;
    if (slot.key != kManyKeys) {
        const Key other = slot.key;
        slot.key = kManyKeys;
        Many &many = index.many[hash];
        many.keys.insert(other);
        many.keys.insert(key);
        many.mixed = !cellAt(rowOfKey(other), col).equals(text);
        return;
    }
    Many &many = index.many.find(hash)->second;
    if (!many.mixed)
        many.mixed = !cellAt(rowOfKey(many.keys.first()), col).equals(text);
    many.keys.insert(key);
}

void FlexGridModel::indexRemove(int col, const CellView &text, Key key)
{
    ColumnIndex &index = m_indexes[col];
    const quint64 hash = text.hash();
    Slot *slot = const_cast<Slot *>(index.find(hash));
    if (!slot)
        return;
    if (slot->key != kManyKeys) {
        if (slot->key == key)
            index.erase(slot);
        return;
    }
    const auto many = index.many.find(hash);
    many->second.keys.erase(key);
    if (many->second.keys.size() == 1) {
        slot->key = many->second.keys.first();
        index.many.erase(many);
    }
}

// Rows of an unmixed bucket all hold one text: the first candidate's cell
// tells for all of them.
int FlexGridModel::indexFind(const ColumnIndex &index, int col, const QString &text, Key fromKey) const
{
    const CellView wanted{QStringView(text)};
    const quint64 hash = wanted.hash();
    const Slot *slot = index.find(hash);
    if (!slot)
        return -1;
    if (slot->key != kManyKeys) {
        if (slot->key < fromKey)
            return -1;
        const int row = rowOfKey(slot->key);
        return cellAt(row, col).equals(wanted) ? row : -1;
    }
    const Many &many = index.many.find(hash)->second;
    int found = -1;
    many.keys.visitFrom(fromKey, [&](Key key) {
        const int row = rowOfKey(key);
        if (cellAt(row, col).equals(wanted))
            found = row;
        return found < 0 && many.mixed;
    });
    return found;
}

int FlexGridModel::indexCount(const ColumnIndex &index, int col, const QString &text) const
{
    const CellView wanted{QStringView(text)};
    const quint64 hash = wanted.hash();
    const Slot *slot = index.find(hash);
    if (!slot)
        return 0;
    if (slot->key != kManyKeys)
        return cellAt(rowOfKey(slot->key), col).equals(wanted) ? 1 : 0;
    const Many &many = index.many.find(hash)->second;
    if (!many.mixed)
        return cellAt(rowOfKey(many.keys.first()), col).equals(wanted) ? int(many.keys.size()) : 0;
    int count = 0;
    many.keys.visitFrom(0, [&](Key key) {
        count += cellAt(rowOfKey(key), col).equals(wanted) ? 1 : 0;
        return true;
    });
    return count;
}

size_t FlexGridModel::SortedKeys::chunkFor(Key key) const
{
    const auto found = std::partition_point(m_chunks.begin(), m_chunks.end(),
                                            [key](const std::vector<Key> &chunk) { return chunk.back() < key; });
    return found == m_chunks.end() ? m_chunks.size() - 1 : size_t(found - m_chunks.begin());
}

// Keys mostly come in ascending order (rows appended, indexes rebuilt): those
// fill the last chunk and then start one, so such chunks end up full.
void FlexGridModel::SortedKeys::insert(Key key)
{
    if (m_chunks.empty()) {
        m_chunks.emplace_back(1, key);
        m_size = 1;
        return;
    }
    size_t c = chunkFor(key);
    size_t at = size_t(std::lower_bound(m_chunks[c].begin(), m_chunks[c].end(), key) - m_chunks[c].begin());
    if (at < m_chunks[c].size() && m_chunks[c][at] == key)
        return;
    if (m_chunks[c].size() == kChunkKeys) {
        if (at == kChunkKeys) { // beyond the last key
            m_chunks.emplace_back();
            ++c;
            at = 0;
        } else {
            std::vector<Key> upper(m_chunks[c].begin() + kChunkKeys / 2, m_chunks[c].end());
            m_chunks[c].resize(kChunkKeys / 2);
            m_chunks.insert(m_chunks.begin() + ptrdiff_t(c) + 1, std::move(upper));
            if (at >= kChunkKeys / 2) {
                ++c;
                at -= kChunkKeys / 2;
            }
        }
    }
    std::vector<Key> &chunk = m_chunks[c];
    if (chunk.size() == chunk.capacity())
        chunk.reserve(std::min(kChunkKeys, std::max<size_t>(2, chunk.capacity() * 2)));
    chunk.insert(chunk.begin() + ptrdiff_t(at), key);
    ++m_size;
}

// A chunk left small joins a neighbour when both fit in half a chunk.
void FlexGridModel::SortedKeys::erase(Key key)
{
    if (m_chunks.empty())
        return;
    const size_t c = chunkFor(key);
    std::vector<Key> &chunk = m_chunks[c];
    const auto at = std::lower_bound(chunk.begin(), chunk.end(), key);
    if (at == chunk.end() || *at != key)
        return;
    chunk.erase(at);
    --m_size;
    if (chunk.empty()) {
        m_chunks.erase(m_chunks.begin() + ptrdiff_t(c));
        return;
    }
    const auto joins = [this](size_t lower) {
        return lower + 1 < m_chunks.size() && m_chunks[lower].size() + m_chunks[lower + 1].size() <= kChunkKeys / 2;
    };
    const size_t lower = joins(c) ? c : (c > 0 && joins(c - 1) ? c - 1 : m_chunks.size());
    if (lower == m_chunks.size())
        return;
    std::vector<Key> &below = m_chunks[lower];
    const std::vector<Key> &above = m_chunks[lower + 1];
    below.insert(below.end(), above.begin(), above.end());
    m_chunks.erase(m_chunks.begin() + ptrdiff_t(lower) + 1);
}

// The hash is spread over the table by Fibonacci hashing, so that weak
// hashes (the tests') do not pile up in a few slots.
size_t FlexGridModel::ColumnIndex::home(quint64 hash) const
{
    const int bits = std::countr_zero(table.size());
    return size_t((hash * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

const FlexGridModel::Slot *FlexGridModel::ColumnIndex::find(quint64 hash) const
{
    if (table.empty())
        return nullptr;
    const size_t mask = table.size() - 1;
    for (size_t at = home(hash);; at = (at + 1) & mask) {
        const Slot &slot = table[at];
        if (slot.key == 0)
            return nullptr;
        if (slot.hash == hash)
            return &slot;
    }
}

// The table grows at three quarters full and shrinks below an eighth; it
// holds at least 16 slots.
FlexGridModel::Slot &FlexGridModel::ColumnIndex::slotFor(quint64 hash)
{
    if (Slot *found = const_cast<Slot *>(find(hash)))
        return *found;
    if ((used + 1) * 4 > table.size() * 3)
        resize(std::max<size_t>(16, table.size() * 2));
    const size_t mask = table.size() - 1;
    size_t at = home(hash);
    while (table[at].key != 0)
        at = (at + 1) & mask;
    ++used;
    table[at].hash = hash;
    return table[at];
}

// Linear probing without tombstones: the slots after the erased one move
// back into the hole when their home lies at or before it.
void FlexGridModel::ColumnIndex::erase(const Slot *slot)
{
    const size_t mask = table.size() - 1;
    size_t hole = size_t(slot - table.data());
    for (size_t at = (hole + 1) & mask; table[at].key != 0; at = (at + 1) & mask) {
        const size_t from = home(table[at].hash);
        if (((at - from) & mask) >= ((at - hole) & mask)) {
            table[hole] = table[at];
            hole = at;
        }
    }
    table[hole] = Slot();
    --used;
    if (table.size() > 16 && used * 8 < table.size())
        resize(table.size() / 2);
}

void FlexGridModel::ColumnIndex::resize(size_t size)
{
    std::vector<Slot> old(size);
    old.swap(table);
    const size_t mask = size - 1;
    for (const Slot &slot : old) {
        if (slot.key == 0)
            continue;
        size_t at = home(slot.hash);
        while (table[at].key != 0)
            at = (at + 1) & mask;
        table[at] = slot;
    }
}

void FlexGridModel::ColumnIndex::clear()
{
    table = std::vector<Slot>();
    used = 0;
    many.clear();
}

// ---------------------------------------------------------------- rows

QString FlexGridModel::CellView::toString() const
{
    if (size == 0)
        return QString();
    if (latin1)
        return QString::fromLatin1(static_cast<const char *>(data), size);
    return QString(static_cast<const QChar *>(data), size);
}

bool FlexGridModel::CellView::equals(const CellView &other) const
{
    if (size != other.size)
        return false;
    if (size == 0)
        return true;
    if (latin1 == other.latin1)
        return std::memcmp(data, other.data, size_t(size) * (latin1 ? 1 : 2)) == 0;
    const auto *bytes = static_cast<const uchar *>(latin1 ? data : other.data);
    const auto *units = static_cast<const char16_t *>(latin1 ? other.data : data);
    for (qsizetype i = 0; i < size; ++i) {
        if (units[i] != bytes[i])
            return false;
    }
    return true;
}

// The hash of the text as UTF-16, whichever way it is kept.
quint64 FlexGridModel::CellView::hash() const
{
    if (size == 0)
        return textHash(QStringView());
    if (!latin1)
        return textHash(QStringView(static_cast<const char16_t *>(data), size));
    QVarLengthArray<char16_t, 512> units(size);
    const auto *bytes = static_cast<const uchar *>(data);
    for (qsizetype i = 0; i < size; ++i)
        units[i] = bytes[i];
    return textHash(QStringView(units.constData(), size));
}

// A row's block: a 32-bit word (the number of cells times 4, plus 1 when the
// characters are UTF-16, plus 2 when the ends are 32-bit), the end of each
// cell in characters (16-bit while the row holds under 65,536 characters),
// then the characters. The ends start 4 bytes in, the characters at an even
// place, so each lies aligned in the block malloc gives.
namespace {
constexpr quint32 kUtf16 = 1;
constexpr quint32 kWideEnds = 2;

quint32 headOf(const unsigned char *block)
{
    quint32 head;
    std::memcpy(&head, block, sizeof head);
    return head;
}

qsizetype endOf(const unsigned char *block, quint32 head, int col)
{
    if (col < 0)
        return 0;
    if (head & kWideEnds) {
        quint32 end;
        std::memcpy(&end, block + 4 + 4 * size_t(col), sizeof end);
        return qsizetype(end);
    }
    quint16 end;
    std::memcpy(&end, block + 4 + 2 * size_t(col), sizeof end);
    return qsizetype(end);
}
} // namespace

FlexGridModel::PackedRow::PackedRow(const CellView *cells, int count)
{
    while (count > 0 && cells[count - 1].size == 0)
        --count;
    if (count == 0)
        return;
    qsizetype total = 0;
    bool narrow = true;
    for (int col = 0; col < count; ++col) {
        const CellView &cell = cells[col];
        total += cell.size;
        if (narrow && !cell.latin1)
            narrow = QtPrivate::isLatin1(QStringView(static_cast<const char16_t *>(cell.data), cell.size));
    }
    Q_ASSERT(count < (1 << 30) && quint64(total) <= std::numeric_limits<quint32>::max());
    const bool wide = total > std::numeric_limits<quint16>::max();
    const size_t endsBytes = size_t(count) * (wide ? 4 : 2);
    m_block = static_cast<unsigned char *>(std::malloc(4 + endsBytes + size_t(total) * (narrow ? 1 : 2)));
    Q_CHECK_PTR(m_block);
    const quint32 head = quint32(count) << 2 | (narrow ? 0 : kUtf16) | (wide ? kWideEnds : 0);
    std::memcpy(m_block, &head, sizeof head);
    unsigned char *chars = m_block + 4 + endsBytes;
    qsizetype end = 0;
    for (int col = 0; col < count; ++col) {
        const CellView &cell = cells[col];
        if (narrow && cell.latin1) {
            std::memcpy(chars + end, cell.data, size_t(cell.size));
        } else if (narrow) {
            const auto *units = static_cast<const char16_t *>(cell.data);
            for (qsizetype i = 0; i < cell.size; ++i)
                chars[end + i] = uchar(units[i]);
        } else if (cell.latin1) {
            const auto *bytes = static_cast<const uchar *>(cell.data);
            auto *units = reinterpret_cast<char16_t *>(chars) + end;
            for (qsizetype i = 0; i < cell.size; ++i)
                units[i] = bytes[i];
        } else {
            std::memcpy(reinterpret_cast<char16_t *>(chars) + end, cell.data, size_t(cell.size) * 2);
        }
        end += cell.size;
        if (wide) {
            const quint32 at = quint32(end);
            std::memcpy(m_block + 4 + 4 * size_t(col), &at, sizeof at);
        } else {
            const quint16 at = quint16(end);
            std::memcpy(m_block + 4 + 2 * size_t(col), &at, sizeof at);
        }
    }
}

// The blocks trade places: moving rows along the vector (an insert or a
// removal in the middle) frees nothing on the way; the block moved over goes
// with the row that the move leaves behind.
FlexGridModel::PackedRow &FlexGridModel::PackedRow::operator=(PackedRow &&other) noexcept
{
    std::swap(m_block, other.m_block);
    return *this;
}

FlexGridModel::PackedRow::~PackedRow()
{
    std::free(m_block);
}

int FlexGridModel::PackedRow::cellCount() const
{
    return m_block ? int(headOf(m_block) >> 2) : 0;
}

FlexGridModel::CellView FlexGridModel::PackedRow::cell(int col) const
{
    if (!m_block)
        return CellView();
    const quint32 head = headOf(m_block);
    const int count = int(head >> 2);
    if (col >= count)
        return CellView();
    const qsizetype start = endOf(m_block, head, col - 1);
    const qsizetype size = endOf(m_block, head, col) - start;
    const unsigned char *chars = m_block + 4 + size_t(count) * (head & kWideEnds ? 4 : 2);
    if (head & kUtf16)
        return CellView(QStringView(reinterpret_cast<const char16_t *>(chars) + start, size));
    return CellView(reinterpret_cast<const char *>(chars) + start, size);
}

// The new block is made from the old one's cells before the old one goes.
void FlexGridModel::PackedRow::setCell(int col, QStringView text)
{
    const int count = std::max(cellCount(), col + 1);
    QVarLengthArray<CellView, 8> cells(count);
    for (int at = 0; at < count; ++at)
        cells[at] = at == col ? CellView(text) : cell(at);
    PackedRow rebuilt(cells.constData(), count);
    std::swap(m_block, rebuilt.m_block);
}

void FlexGridModel::PackedRow::truncate(int cols)
{
    const int count = cellCount();
    if (count <= cols)
        return;
    QVarLengthArray<CellView, 8> cells(cols);
    for (int at = 0; at < cols; ++at)
        cells[at] = cell(at);
    PackedRow rebuilt(cells.constData(), cols);
    std::swap(m_block, rebuilt.m_block);
}
