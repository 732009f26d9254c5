#include "ListFiles.h"

#include "platform/CommonDialog.h"
#include "platform/Controls.h"
#include "platform/Environment.h"
#include "platform/EventPump.h"
#include "platform/TextFile.h"
#include "platform/TextRules.h"

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <iterator>

#include <vector>

namespace {

// Removing or inserting rows one at a time moves the rows behind them (and a
// removal of a run of rows moves the rest of the run for every row of it); up to
// this many rows are changed in place, beyond it the list is rebuilt in one pass.
constexpr qsizetype kMaxRowsChangedInPlace = 64;

// Items that ListLoadWithEvents adds at least between two calls of the event pump.
constexpr qsizetype kLoadBatch = 256;

// The dialog's flag that hides the read-only check box.
constexpr int kHideReadOnly = 4;
const QString kTextFilesFilter = QStringLiteral("text files (*.txt)|*.txt|all files (*.*)|*.*");

const QChar kQuote = QLatin1Char('"');
const QChar kComma = QLatin1Char(',');

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Steps over the line end at `pos` (CR LF, CR or LF), if there is one.
qsizetype skipLineEnd(const QString &text, qsizetype pos)
{
    if (pos < text.size() && text.at(pos) == QLatin1Char('\r')) {
        ++pos;
        if (pos < text.size() && text.at(pos) == QLatin1Char('\n'))
            ++pos;
    } else if (pos < text.size() && text.at(pos) == QLatin1Char('\n')) {
        ++pos;
    }
    return pos;
}

// Steps over the comma or line end at `pos`, if there is one.
qsizetype skipDelimiter(const QString &text, qsizetype pos)
{
    if (pos < text.size() && text.at(pos) == kComma)
        return pos + 1;
    return skipLineEnd(text, pos);
}

QString listFileLine(const QString &item)
{
    if (item.contains(kQuote))
        return item;
    const bool blankAtEnd = !item.isEmpty() && (IsSpaceOrTab(item.front()) || IsSpaceOrTab(item.back()));
    if (blankAtEnd || item.contains(kComma))
        return kQuote + item + kQuote;
    return item;
}

// The selection flag of every row, from the selection's ranges: asking each
// row in turn costs a walk over all the ranges per row.
std::vector<bool> selectedRows(const ListBox &lst)
{
    std::vector<bool> selected(lst.ListCount());
    const QItemSelection selection = lst.selectionModel()->selection();
    for (const QItemSelectionRange &range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (row >= 0 && row < int(selected.size()))
                selected[row] = true;
        }
    }
    return selected;
}

// One item of a list being rebuilt: its text and whether it was selected or
// current.
struct Row {
    QString text;
    bool selected = false;
    bool current = false;
};

// The rows of `lst`, with their selection.
std::vector<Row> rowsOf(const ListBox &lst)
{
    const std::vector<bool> selected = selectedRows(lst);
    const int current = lst.currentRow();
    std::vector<Row> rows(lst.ListCount());
    for (int i = 0; i < int(rows.size()); ++i)
        rows[i] = {lst.List(i), bool(selected[i]), i == current};
    return rows;
}

// Replaces the items of `lst` by `rows` in one insertion, with their selection.
void rebuild(ListBox &lst, const std::vector<Row> &rows)
{
    QStringList texts;
    texts.reserve(qsizetype(rows.size()));
    for (const Row &row : rows)
        texts.append(row.text);
    lst.clear();
    lst.addItems(texts);
    QItemSelection selection;
    int current = -1;
    for (int k = 0; k < int(rows.size());) {
        if (rows[k].current)
            current = k;
        if (!rows[k].selected) {
            ++k;
            continue;
        }
        int end = k + 1;
        while (end < int(rows.size()) && rows[end].selected) {
            if (rows[end].current)
                current = end;
            ++end;
        }
        selection.select(lst.model()->index(k, 0), lst.model()->index(end - 1, 0));
        k = end;
    }
    QItemSelectionModel *model = lst.selectionModel();
    if (current >= 0)
        model->setCurrentIndex(lst.model()->index(current, 0), QItemSelectionModel::NoUpdate);
    if (!selection.isEmpty())
        model->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Keeps the items whose flag is set, in order, with their selection.
void keepItems(ListBox &lst, const std::vector<bool> &keep)
{
    const int count = lst.ListCount();
    const qsizetype removed = std::count(keep.begin(), keep.end(), false);
    if (removed == 0)
        return;
    if (removed <= kMaxRowsChangedInPlace) {
        // From the last to the first, so the rows still to go keep their places.
        for (int i = count - 1; i >= 0; --i) {
            if (!keep[i])
                lst.RemoveItem(i);
        }
        return;
    }
    std::vector<Row> rows = rowsOf(lst);
    std::vector<Row> kept;
    kept.reserve(count - removed);
    for (int i = 0; i < count; ++i) {
        if (keep[i])
            kept.push_back(std::move(rows[i]));
    }
    rebuild(lst, kept);
}

// Adds `items`, in order, as AddItem one after the other would.
void addItems(ListBox &lst, const QStringList &items)
{
    if (items.isEmpty())
        return;
    if (!lst.Sorted()) {
        lst.addItems(items); // one insertion at the end
        return;
    }
    // AddItem puts each item after the items that compare equal to it, so
    // into a list in order the items go as a stable merge would put them.
    const auto before = [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    };
    std::vector<Row> rows = rowsOf(lst);
    const bool inOrder = std::is_sorted(rows.begin(), rows.end(),
                                        [&](const Row &a, const Row &b) { return before(a.text, b.text); });
    if (items.size() <= kMaxRowsChangedInPlace || !inOrder) {
        for (const QString &item : items)
            lst.AddItem(item);
        return;
    }
    std::vector<Row> added;
    added.reserve(items.size());
    for (const QString &item : items)
        added.push_back({item});
    const auto byText = [&](const Row &a, const Row &b) { return before(a.text, b.text); };
    std::stable_sort(added.begin(), added.end(), byText);
    std::vector<Row> merged;
    merged.reserve(rows.size() + added.size());
    std::merge(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()),
               std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()),
               std::back_inserter(merged), byText);
    rebuild(lst, merged);
}

// The items of a file, or none when it cannot be read.
QStringList readListFile(const QString &fileName)
{
    QString text;
    if (!TextFile::ReadTextFile(fileName, &text))
        return {};
    return ReadListItems(text);
}

} // namespace

void SetUpListDialog(CommonDialog &cd, const QString &title)
{
    cd.DialogTitle = title;
    cd.InitDir = Environment::programFolder();
    cd.Flags = kHideReadOnly;
    cd.Filter = kTextFilesFilter;
}

QStringList ReadListItems(const QString &text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n) {
        while (pos < n && IsSpaceOrTab(text.at(pos)))
            ++pos;
        if (pos < n && text.at(pos) == kQuote) {
            const qsizetype close = text.indexOf(kQuote, pos + 1);
            const qsizetype end = close < 0 ? n : close;
            items.append(text.mid(pos + 1, end - pos - 1));
            pos = end + 1;
            // What follows the closing quote, up to the next comma or line end, is dropped.
            while (pos < n && text.at(pos) != kComma && !isLineEnd(text.at(pos)))
                ++pos;
        } else {
            const qsizetype start = pos;
            while (pos < n && text.at(pos) != kComma && !isLineEnd(text.at(pos)))
                ++pos;
            qsizetype end = pos;
            while (end > start && IsSpaceOrTab(text.at(end - 1)))
                --end;
            items.append(text.mid(start, end - start));
        }
        pos = skipDelimiter(text, pos);
    }
    return items;
}

void ListRemoveDuplicates(ListBox &lst)
{
    const int count = lst.ListCount();
    QSet<QString> seen;
    seen.reserve(count);
    std::vector<bool> keep(count);
    for (int i = 0; i < count; ++i) {
        const QString text = lst.List(i);
        keep[i] = !seen.contains(text);
        if (keep[i])
            seen.insert(text);
    }
    keepItems(lst, keep);
}

void ListRemoveSelected(ListBox &lst)
{
    std::vector<bool> keep = selectedRows(lst);
    keep.flip();
    keepItems(lst, keep);
}

void ListSave(const QString &fileName, const ListBox &lst)
{
    QStringList lines;
    const int count = lst.ListCount();
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines.append(listFileLine(lst.List(i)));
    TextFile::WriteLinesAtomic(fileName, lines);
}

void ListSaveGuarded(const QString &fileName, const ListBox &lst)
{
    if (fileName.isEmpty())
        return;
    ListSave(fileName, lst);
}

void ListLoad(const QString &fileName, ListBox &lst)
{
    addItems(lst, readListFile(fileName));
}

void ListLoadWithEvents(const QString &fileName, ListBox &lst)
{
    // The file is read and closed before any event runs, so a save or load
    // started meanwhile neither disturbs this one nor is disturbed by it.
    const QStringList items = readListFile(fileName);
    const QPointer<ListBox> guard(&lst);
    // The pump runs pending events at most once a millisecond, far less often
    // than items go in, so they go in by batches between its calls; a batch is
    // at least half the list, so that a sorted list, rebuilt for each batch,
    // still takes linear time in all.
    qsizetype next = 0;
    while (next < items.size()) {
        DoEvents();
        if (!guard)
            return;
        const qsizetype batch = std::max<qsizetype>(kLoadBatch, guard->ListCount() / 2);
        const qsizetype end = std::min(items.size(), next + batch);
        addItems(*guard, items.mid(next, end - next));
        next = end;
    }
}
