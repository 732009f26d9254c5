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

#include <vector>

namespace {

// Removing rows one run at a time moves the rows behind each run; beyond this
// many runs, rebuilding the list in one pass is cheaper.
constexpr qsizetype kMaxRunsRemovedInPlace = 64;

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

// Keeps the items whose flag is set, in order, with their selection.
void keepItems(ListBox &lst, const std::vector<bool> &keep)
{
    const int count = lst.ListCount();
    // Runs of removed rows, from the last to the first.
    std::vector<std::pair<int, int>> runs;
    for (int i = count - 1; i >= 0; --i) {
        if (keep[i])
            continue;
        if (!runs.empty() && runs.back().first == i + 1)
            runs.back().first = i;
        else
            runs.push_back({i, i});
    }
    if (runs.empty())
        return;
    if (qsizetype(runs.size()) <= kMaxRunsRemovedInPlace) {
        for (const auto &[first, last] : runs)
            lst.model()->removeRows(first, last - first + 1);
        return;
    }

    const std::vector<bool> wasSelected = selectedRows(lst);
    QStringList texts;
    std::vector<int> selected;
    int current = -1;
    const int oldCurrent = lst.currentRow();
    for (int i = 0; i < count; ++i) {
        if (!keep[i])
            continue;
        if (wasSelected[i])
            selected.push_back(int(texts.size()));
        if (i == oldCurrent)
            current = int(texts.size());
        texts.append(lst.List(i));
    }
    lst.clear();
    lst.addItems(texts);
    QItemSelection selection;
    for (size_t k = 0; k < selected.size();) {
        size_t end = k + 1;
        while (end < selected.size() && selected[end] == selected[end - 1] + 1)
            ++end;
        selection.select(lst.model()->index(selected[k], 0), lst.model()->index(selected[end - 1], 0));
        k = end;
    }
    QItemSelectionModel *model = lst.selectionModel();
    if (current >= 0)
        model->setCurrentIndex(lst.model()->index(current, 0), QItemSelectionModel::NoUpdate);
    if (!selection.isEmpty())
        model->select(selection, QItemSelectionModel::ClearAndSelect);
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
    for (const QString &item : readListFile(fileName))
        lst.AddItem(item);
}

void ListLoadWithEvents(const QString &fileName, ListBox &lst)
{
    // The file is read and closed before any event runs, so a save or load
    // started meanwhile neither disturbs this one nor is disturbed by it.
    const QStringList items = readListFile(fileName);
    const QPointer<ListBox> guard(&lst);
    for (const QString &item : items) {
        DoEvents();
        if (!guard)
            return;
        guard->AddItem(item);
    }
}
