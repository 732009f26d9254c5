#include "RowInHand.h"

#include "platform/FlexGrid.h"
#include "platform/FlexGridModel.h"

RowInHand::RowInHand(const FlexGrid *grid, int &row, int keyColumn) : RowInHand(grid->model(), row, keyColumn) {}

RowInHand::RowInHand(const FlexGridModel *model, int &row, int keyColumn)
    : m_model(model), m_row(row), m_keyColumn(keyColumn)
{
    m_connections[0] = QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                                        [this](const QModelIndex &, int first, int last) {
                                            if (!m_held || m_row < first)
                                                return;
                                            if (m_row <= last)
                                                m_held = false;
                                            else
                                                m_row -= last - first + 1;
                                        });
    m_connections[1] = QObject::connect(model, &QAbstractItemModel::rowsInserted,
                                        [this](const QModelIndex &, int first, int last) {
                                            if (m_held && m_row >= first)
                                                m_row += last - first + 1;
                                        });
    m_connections[2] = QObject::connect(model, &QAbstractItemModel::modelReset, [this] {
        if (m_held && keyAt(m_row) != m_key)
            m_held = false;
    });
}

RowInHand::~RowInHand()
{
    for (const QMetaObject::Connection &connection : m_connections)
        QObject::disconnect(connection);
}

// The key text of `row`; no text (never a key taken) when there is no such cell.
std::optional<QString> RowInHand::keyAt(int row) const
{
    if (!m_model || row < 0 || row >= m_model->rows() || m_keyColumn < 0 || m_keyColumn >= m_model->cols())
        return std::nullopt;
    return m_model->text(row, m_keyColumn);
}

void RowInHand::take()
{
    take(keyAt(m_row).value_or(QString()));
}

void RowInHand::take(const QString &key)
{
    m_key = key;
    m_held = true;
}
