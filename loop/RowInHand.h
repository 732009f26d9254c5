// The row in hand of a loop that works down a grid while the user may edit it.
//
// A loop takes a row number, lets events run, and writes its result back to
// that row. Meanwhile rows may be removed or inserted above it, or the grid
// reset (SetRows and Clear reset the model, so persistent indexes alone would
// lose the row). RowInHand keeps the loop's own row variable in step:
//   - rows removed or inserted above it move the number (FlexGrid::RemoveRows
//     tells of its rows run by run, from the bottom up, so the number moves
//     by the rows removed above it);
//   - the row's own removal lets it go;
//   - after a reset it is kept only when the same row number still holds the
//     same key text (the URL or the address taken), otherwise it is let go.
// The loop asks held() before it writes to the row: a row let go is written
// nowhere, rather than into whatever row now has its number.
//
// The row variable is the window's own (`currentRow`), so the window's
// other handlers and the tests read the adjusted number directly.
#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <optional>

class FlexGrid;
class FlexGridModel;

class RowInHand {
public:
    // `row` (not owned) must outlive this object; so should the grid, though
    // a grid destroyed first only lets the row go.
    RowInHand(const FlexGrid *grid, int &row, int keyColumn);
    RowInHand(const FlexGridModel *model, int &row, int keyColumn);
    ~RowInHand();
    RowInHand(const RowInHand &) = delete;
    RowInHand &operator=(const RowInHand &) = delete;

    // The row now in `row` is in hand; its key is the text of the key column.
    void take();
    // Same, with the key as the loop read it.
    void take(const QString &key);
    void release() { m_held = false; }
    // False once the row is gone (removed, or not the same after a reset).
    bool held() const { return m_held; }

private:
    std::optional<QString> keyAt(int row) const;

    QPointer<const FlexGridModel> m_model;
    int &m_row;
    const int m_keyColumn;
    QString m_key;
    bool m_held = false;
    QMetaObject::Connection m_connections[3];
};
