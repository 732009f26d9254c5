#include "FlexGridModel.h"

#include <algorithm>
#include <limits>

// Keys of appended rows lie this far apart, so that rows inserted between
// two others find a free key between theirs for a long while.
static constexpr quint64 kKeyGap = quint64(1) << 20;

static const QString &emptyText()
{
    static const QString empty;
    return empty;
}

FlexGridModel::FlexGridModel(QObject *parent) : QAbstractTableModel(parent) {}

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

const QString &FlexGridModel::text(int row, int col) const
{
    const QStringList &cells = m_cells[place(row)];
    return col < cells.size() ? cells.at(col) : emptyText();
}

void FlexGridModel::setText(int row, int col, const QString &text)
{
    QStringList &cells = m_cells[place(row)];
    if (col < cells.size() && cells.at(col) == text)
        return;
    if (col >= cells.size()) {
        if (text.isEmpty())
            return;
        cells.resize(col + 1);
    }
    if (isIndexed(col)) {
        indexRemove(col, cells.at(col), keyOf(row));
        indexAdd(col, text, keyOf(row));
    }
    cells[col] = text;
    const QModelIndex at = index(row, col);
    emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
}

void FlexGridModel::insertRow(int row, const QStringList &cells)
{
    Q_ASSERT(m_gapSize == 0); // no row or column comes or goes during removeRows
    const Key key = keyForInsert(row);
    QStringList stored = cells.mid(0, m_cols);
    while (!stored.isEmpty() && stored.constLast().isEmpty())
        stored.removeLast();
    beginInsertRows(QModelIndex(), row, row);
    m_keys.insert(m_keys.begin() + row, key);
    m_cells.insert(m_cells.begin() + row, stored);
    for (auto &[col, index] : m_indexes) {
        if (col < m_cols)
            indexAdd(col, col < stored.size() ? stored.at(col) : emptyText(), key);
    }
    endInsertRows();
}

void FlexGridModel::removeRow(int row)
{
    Q_ASSERT(m_gapSize == 0);
    beginRemoveRows(QModelIndex(), row, row);
    dropRowExtras(row);
    m_keys.erase(m_keys.begin() + row);
    m_cells.erase(m_cells.begin() + row);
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
            std::move_backward(m_cells.begin() + keptFrom, m_cells.begin() + m_gapStart, m_cells.begin() + gapEnd);
        }
        m_gapSize += size_t(lastRow - firstRow + 1);
        m_gapStart = size_t(firstRow);
        endRemoveRows();
        last = first;
    }
    // Closing the gap moves no row's number: no signal.
    const size_t gapEnd = m_gapStart + m_gapSize;
    std::move(m_keys.begin() + gapEnd, m_keys.end(), m_keys.begin() + m_gapStart);
    std::move(m_cells.begin() + gapEnd, m_cells.end(), m_cells.begin() + m_gapStart);
    m_keys.resize(size - m_gapSize);
    m_cells.resize(size - m_gapSize);
    m_gapStart = 0;
    m_gapSize = 0;
}

// Takes a row's keys out of the indexes and drops its colours.
void FlexGridModel::dropRowExtras(int row)
{
    const Key key = keyOf(row);
    for (auto &[col, index] : m_indexes) {
        if (col < m_cols)
            indexRemove(col, text(row, col), key);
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
        m_cells.resize(size_t(count));
    } else {
        m_keys.reserve(size_t(count));
        m_cells.reserve(size_t(count));
        while (rows() < count) {
            const Key key = keyForInsert(rows());
            m_keys.push_back(key);
            m_cells.emplace_back();
            for (auto &[col, index] : m_indexes) {
                if (col < m_cols)
                    indexAdd(col, emptyText(), key);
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
        for (QStringList &cells : m_cells) {
            if (cells.size() > count)
                cells.resize(count);
        }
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
    for (QStringList &cells : m_cells)
        cells = QStringList();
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
    ColumnIndex &index = m_indexes[col];
    if (col >= m_cols)
        return;
    for (size_t row = 0; row < m_keys.size(); ++row)
        index.buckets[text(int(row), col)].add(m_keys[row]);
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
        for (int row = fromRow; row < rows(); ++row) {
            if (this->text(row, col) == text)
                return row;
        }
        return -1;
    }
    const auto found = indexed->second.buckets.find(text);
    if (found == indexed->second.buckets.end())
        return -1;
    const Key first = found->second.firstFrom(fromRow == 0 ? 0 : keyOf(fromRow));
    return first == 0 ? -1 : rowOfKey(first);
}

int FlexGridModel::countText(int col, const QString &text) const
{
    if (col < 0 || col >= m_cols)
        return 0;
    const auto indexed = m_indexes.find(col);
    if (indexed == m_indexes.end()) {
        int count = 0;
        for (int row = 0; row < rows(); ++row)
            count += this->text(row, col) == text ? 1 : 0;
        return count;
    }
    const auto found = indexed->second.buckets.find(text);
    return found == indexed->second.buckets.end() ? 0 : int(found->second.size());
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
// there is none (keys start at kKeyGap, so 0 is never a row's key).
FlexGridModel::Key FlexGridModel::freeKey(int row) const
{
    const Key below = row > 0 ? m_keys[size_t(row - 1)] : 0;
    if (row == rows())
        return below <= std::numeric_limits<Key>::max() - kKeyGap ? below + kKeyGap : 0;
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
        index.buckets.clear();
        if (col >= m_cols)
            continue;
        for (size_t row = 0; row < m_keys.size(); ++row)
            index.buckets[text(int(row), col)].add(m_keys[row]);
    }
}

FlexGridModel::Key FlexGridModel::Bucket::firstFrom(Key key) const
{
    if (!many)
        return one >= key ? one : 0;
    const auto found = many->lower_bound(key);
    return found == many->end() ? 0 : *found;
}

// Keys mostly come in ascending order (rows appended, indexes rebuilt): the
// hint at the end makes those O(1).
void FlexGridModel::Bucket::add(Key key)
{
    if (many) {
        many->emplace_hint(many->end(), key);
    } else if (one == 0) {
        one = key;
    } else if (one != key) {
        many = std::make_unique<std::set<Key>>();
        many->insert(one);
        many->emplace_hint(many->end(), key);
        one = 0;
    }
}

bool FlexGridModel::Bucket::remove(Key key)
{
    if (!many)
        return one != key;
    many->erase(key);
    if (many->size() == 1) {
        one = *many->begin();
        many.reset();
    }
    return true;
}

void FlexGridModel::indexAdd(int col, const QString &text, Key key)
{
    m_indexes[col].buckets[text].add(key);
}

void FlexGridModel::indexRemove(int col, const QString &text, Key key)
{
    auto &buckets = m_indexes[col].buckets;
    const auto found = buckets.find(text);
    if (found == buckets.end())
        return;
    if (!found->second.remove(key))
        buckets.erase(found);
}
