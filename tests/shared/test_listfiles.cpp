/*
 * Tests the list-file helpers on a ListBox. They cover reading comma- and line-separated items
 * with quotes, removing duplicate or selected rows, saving and loading with or without pumping
 * events, and guarded saves. Most cases fill a fresh ListBox through fill, call one shared
 * function, then compare rows with itemsOf and the selection with selectedOf. Data-driven slots
 * pair a *_data table with the slot of the same name that QFETCHes its columns. Files live in a
 * QTemporaryDir and are written and read with putBytes and fileBytes, so each case starts from
 * known bytes.
 */
#include "FileBytes.h"
#include "ListItems.h"
#include "TestRegistry.h"

#include "platform/Controls.h"
#include "shared/ListFiles.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Adds the items in order through AddItem, so a sorted list places each one as a single add would;
// the tests use it both to seed inputs and to build expected lists.
void fill(ListBox &lst, const QStringList &items)
{
    for (const QString &item : items)
        lst.AddItem(item);
}

// Checks every row and collects the selected indices in ascending order; an empty list or no
// selection gives an empty result.
QList<int> selectedOf(const ListBox &lst)
{
    QList<int> rows;
    for (int i = 0; i < lst.ListCount(); ++i) {
        if (lst.Selected(i))
            rows.append(i);
    }
    return rows;
}

// A list large enough that removals take the rebuilding path: items "0".."n-1",
// every odd position holding a copy of the item before it.
QStringList alternatingDuplicates(int n)
{
    QStringList items;
    // i - i % 2 rounds each index down to even: for n = 5 this gives "0", "0", "2", "2", "4".
    for (int i = 0; i < n; ++i)
        items.append(QString::number(i - i % 2));
    return items;
}

} // namespace

class TestListFiles : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs raw text with the items ReadListItems must return. CRLF, LF or CR each end a
    // line, a final line end adds no item, a comma ends an item and blanks around a bare item are
    // trimmed. A quoted item keeps commas, blanks and line ends, text after its closing quote is
    // dropped up to the next separator, and an unclosed quote runs to the end.
    void readListItems_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("empty file") << QString() << QStringList();
        QTest::newRow("crlf lines") << QStringLiteral("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("last line without end") << QStringLiteral("a\r\nb") << QStringList{"a", "b"};
        QTest::newRow("lf lines") << QStringLiteral("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("cr lines") << QStringLiteral("a\rb\r") << QStringList{"a", "b"};
        QTest::newRow("empty line between") << QStringLiteral("a\r\n\r\nb\r\n") << QStringList{"a", "", "b"};
        // Trimming leaves a line of only spaces as one empty item rather than none.
        QTest::newRow("blank line is empty item") << QStringLiteral("  \r\n") << QStringList{""};
        QTest::newRow("comma ends an item") << QStringLiteral("a,b\r\n") << QStringList{"a", "b"};
        // The comma ends "a", the empty text between the comma and the line end is an item of its
        // own, then "b" follows.
        QTest::newRow("comma before line end") << QStringLiteral("a,\r\nb") << QStringList{"a", "", "b"};
        QTest::newRow("blanks around item") << QStringLiteral("  a b  \r\n") << QStringList{"a b"};
        QTest::newRow("quoted keeps comma and blanks") << QStringLiteral("\" a,b \"\r\n") << QStringList{" a,b "};
        QTest::newRow("blanks before quote") << QStringLiteral("  \"x\"\r\n") << QStringList{"x"};
        QTest::newRow("after closing quote dropped") << QStringLiteral("\"q\"tail,y\r\n") << QStringList{"q", "y"};
        QTest::newRow("quoted then blank and comma") << QStringLiteral("\"a\" , b") << QStringList{"a", "b"};
        QTest::newRow("empty quotes") << QStringLiteral("\"\"\r\nz") << QStringList{"", "z"};
        // The CRLF inside the quotes stays part of the item.
        QTest::newRow("quoted runs over line end") << QStringLiteral("\"a\r\nb\"\r\nc") << QStringList{"a\r\nb", "c"};
        QTest::newRow("unclosed quote runs to end") << QStringLiteral("\"open, item") << QStringList{"open, item"};
        // A quote that does not start the item is ordinary text, so the comma still splits it.
        QTest::newRow("quote inside bare item") << QStringLiteral("a\"b,c\r\n") << QStringList{"a\"b", "c"};
        QTest::newRow("address history")
            << QStringLiteral("\"http://a.test/?x=1,2\"\r\n\"www.b.test\"\r\n")
            << QStringList{"http://a.test/?x=1,2", "www.b.test"};
    }
    void readListItems()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(ReadListItems(text), items);
    }

    void removeDuplicates_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("expected");
        // Comparison is case-sensitive and the first occurrence keeps its place:
        // "b","a","b","B","a" keeps rows 0, 1 and 3.
        QTest::newRow("case counts") << QStringList{"b", "a", "b", "B", "a"} << QStringList{"b", "a", "B"};
        QTest::newRow("empty items") << QStringList{"", "x", "", ""} << QStringList{"", "x"};
        QTest::newRow("all equal") << QStringList{"z", "z", "z", "z"} << QStringList{"z"};
        QTest::newRow("no duplicates") << QStringList{"c", "a", "b"} << QStringList{"c", "a", "b"};
        QTest::newRow("empty list") << QStringList() << QStringList();
        QStringList expected;
        for (int i = 0; i < 2000; i += 2)
            expected.append(QString::number(i));
        // 2000 items in 1000 adjacent pairs, of which only the 1000 even numbers stay.
        QTest::newRow("many runs") << alternatingDuplicates(2000) << expected;
        QStringList run{"a"};
        for (int i = 0; i < 2000; ++i)
            run.append(QStringLiteral("b"));
        // A run of 2000 "b" plus a later "a" that repeats the first row; only the first of each
        // text stays, giving a, b, c.
        QTest::newRow("one long run") << run + QStringList{"c", "a"} << QStringList{"a", "b", "c"};
    }
    void removeDuplicates()
    {
        QFETCH(QStringList, items);
        QFETCH(QStringList, expected);
        ListBox lst;
        fill(lst, items);
        ListRemoveDuplicates(lst);
        QCOMPARE(itemsOf(lst), expected);
    }

    // The items that stay keep their selection, whichever way they are removed.
    void removeDuplicatesKeepsSelection_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("few removals") << 8;
        QTest::newRow("many removals") << 2000;
    }
    void removeDuplicatesKeepsSelection()
    {
        QFETCH(int, size);
        ListBox lst;
        // Extended mode lets several rows be selected at once.
        lst.SetMultiSelectExtended();
        fill(lst, alternatingDuplicates(size));
        QList<int> expected;
        // Selects every fourth row and its copy. For size 8 the rows are 0,0,2,2,4,4,6,6; rows 0,
        // 1, 4 and 5 are selected, and after removal rows 0 and 2 (texts "0" and "4") must still
        // be selected.
        for (int i = 0; i < size; i += 4) {
            lst.SetSelected(i, true);     // "i", stays at i / 2
            lst.SetSelected(i + 1, true); // its copy, goes
            expected.append(i / 2);
        }
        ListRemoveDuplicates(lst);
        // Every odd row is a copy, so exactly size / 2 rows remain.
        QCOMPARE(lst.ListCount(), size / 2);
        QCOMPARE(selectedOf(lst), expected);
    }

    void removeSelected_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("expected");
        const QStringList abcde{"a", "b", "c", "d", "e"};
        QTest::newRow("nothing selected") << abcde << QList<int>() << abcde;
        QTest::newRow("first and last") << abcde << QList<int>{0, 4} << QStringList{"b", "c", "d"};
        QTest::newRow("all") << abcde << QList<int>{0, 1, 2, 3, 4} << QStringList();
        // Rows go by position, not by text: only the selected second "x" is removed.
        QTest::newRow("equal texts, only the selected one") << QStringList{"x", "x", "y"} << QList<int>{1}
                                                            << QStringList{"x", "y"};
        QStringList many;
        QList<int> odd;
        QStringList even;
        for (int i = 0; i < 1000; ++i) {
            many.append(QString::number(i));
            if (i % 2)
                odd.append(i);
            else
                even.append(QString::number(i));
        }
        // 1000 rows with every odd row selected, so removed rows alternate with kept ones.
        QTest::newRow("many runs") << many << odd << even;
    }
    void removeSelected()
    {
        QFETCH(QStringList, items);
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, expected);
        ListBox lst;
        lst.SetMultiSelectExtended();
        fill(lst, items);
        for (const int row : selected)
            lst.SetSelected(row, true);
        ListRemoveSelected(lst);
        QCOMPARE(itemsOf(lst), expected);
        // No row is left selected after the removal.
        QCOMPARE(selectedOf(lst), QList<int>());
    }

    // What ListSave writes, byte for byte, and what ListLoad reads back from it.
    void saveAndLoad_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("loaded");
        // Each item is written on its own line ending in CRLF with nothing else added; an empty
        // list writes an empty file.
        QTest::newRow("plain items") << QStringList{"a", "b"} << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("empty list") << QStringList() << QByteArray() << QStringList();
        QTest::newRow("empty item") << QStringList{"a", "", "b"} << QByteArray("a\r\n\r\nb\r\n")
                                    << QStringList{"a", "", "b"};
        QTest::newRow("comma quoted") << QStringList{"a,b"} << QByteArray("\"a,b\"\r\n") << QStringList{"a,b"};
        // Items with leading or trailing blanks or tabs are quoted, so the trimming done on load
        // keeps them.
        QTest::newRow("blanks at the ends quoted") << QStringList{" lead", "trail ", "\tt"}
                                                   << QByteArray("\" lead\"\r\n\"trail \"\r\n\"\tt\"\r\n")
                                                   << QStringList{" lead", "trail ", "\tt"};
        QTest::newRow("inner blank bare") << QStringList{"a b"} << QByteArray("a b\r\n") << QStringList{"a b"};
        // Quotes inside an item are written as they stand, so an item that starts and ends with a
        // quote reads back as just q.
        QTest::newRow("quoted item loses its quotes") << QStringList{"\"q\""} << QByteArray("\"q\"\r\n")
                                                      << QStringList{"q"};
        QTest::newRow("quote and comma split") << QStringList{"a\"b,c"} << QByteArray("a\"b,c\r\n")
                                               << QStringList{"a\"b", "c"};
        // Text is written as UTF-8 bytes.
        QTest::newRow("non-ascii as utf-8") << QStringList{"é€"} << QByteArray("\xC3\xA9\xE2\x82\xAC\r\n")
                                            << QStringList{"é€"};
    }
    void saveAndLoad()
    {
        QFETCH(QStringList, items);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, loaded);
        QTemporaryDir dir;
        const QString path = dir.filePath("s-files.qv");
        // The old contents show that ListSave replaces the file rather than appending to it.
        putBytes(path, "old contents\r\n");
        ListBox lst;
        fill(lst, items);
        ListSave(path, lst);
        QCOMPARE(fileBytes(path), bytes);
        ListBox plain;
        ListLoad(path, plain);
        QCOMPARE(itemsOf(plain), loaded);
        // The event-pumping load must read the same items as the plain one.
        ListBox slow;
        ListLoadWithEvents(path, slow);
        QCOMPARE(itemsOf(slow), loaded);
    }

    // Loading appends after the rows already there instead of replacing them, and accepts mixed
    // CRLF and LF endings and a last line without an end.
    void loadAppendsAndSorts()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("list.txt");
        putBytes(path, "c\r\nA\nb");
        ListBox lst;
        fill(lst, {"z", "a"});
        ListLoad(path, lst);
        QCOMPARE(itemsOf(lst), (QStringList{"z", "a", "c", "A", "b"}));
        ListBox sorted;
        sorted.SetSorted(true);
        fill(sorted, {"B", "d"});
        ListLoadWithEvents(path, sorted);
        // In the sorted list, loaded items go in without regard to case: "A" lands before the
        // existing "B", and the loaded "b" after it.
        QCOMPARE(itemsOf(sorted), (QStringList{"A", "B", "b", "c", "d"})); // after equals, as list boxes do
    }

    // A load gives the list that adding its items one by one gives, whether
    // they go in one at a time or in one rebuild, and the items already there
    // keep their selection.
    void loadAsAddingEachItem_data()
    {
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<int>("count");
        const QStringList inOrder{"apple", "B", "b", "melon", "Zebra"};
        const QStringList outOfOrder{"z", "a", "m"};
        // Sizes 5 and 300, sorted and unsorted lists, and three starting contents give 12 rows.
        for (const int count : {5, 300}) {
            for (const bool sorted : {false, true}) {
                const QString what = QStringLiteral("%1 items, %2").arg(count).arg(sorted ? "sorted" : "unsorted");
                QTest::newRow(qPrintable(what + ", empty list")) << sorted << QStringList() << count;
                QTest::newRow(qPrintable(what + ", list in order")) << sorted << inOrder << count;
                QTest::newRow(qPrintable(what + ", list out of order")) << sorted << outOfOrder << count;
            }
        }
    }
    void loadAsAddingEachItem()
    {
        QFETCH(bool, sorted);
        QFETCH(QStringList, existing);
        QFETCH(int, count);
        // Texts that compare equal without case, in both orders, and repeats.
        static const QStringList pool{"b", "B", "apple", "APPLE", "", "melon", "zebra", "Zebra", "a b", "b"};
        QStringList items;
        for (int i = 0; i < count; ++i)
            items.append(pool.at((i * 7) % pool.size()) + (i % 3 ? QString() : QString::number(i % 11)));
        QTemporaryDir dir;
        const QString path = dir.filePath("list.txt");
        QByteArray bytes;
        for (const QString &item : items)
            bytes += "\"" + item.toUtf8() + "\"\r\n";
        putBytes(path, bytes);

        // The expected list comes from plain adds into a list with the same sortedness.
        ListBox expected;
        expected.SetSorted(sorted);
        fill(expected, existing);
        fill(expected, items);
        for (const bool withEvents : {false, true}) {
            ListBox lst;
            lst.SetMultiSelectExtended();
            lst.SetSorted(sorted);
            fill(lst, existing);
            if (!existing.isEmpty()) {
                // Selects the first row and makes the last row current while also selecting it;
                // both texts must still be selected afterwards, wherever they end up.
                lst.SetSelected(0, true);
                lst.setCurrentRow(existing.size() - 1, QItemSelectionModel::Select);
            }
            // The texts are recorded before the load because rows can shift in a sorted list.
            const QString selectedText = lst.ListCount() ? lst.List(0) : QString();
            const QString currentText = lst.ListCount() ? lst.List(lst.ListCount() - 1) : QString();
            if (withEvents)
                ListLoadWithEvents(path, lst);
            else
                ListLoad(path, lst);
            QCOMPARE(itemsOf(lst), itemsOf(expected));
            if (!existing.isEmpty()) {
                QStringList selectedTexts;
                for (const int row : selectedOf(lst))
                    selectedTexts.append(lst.List(row));
                // The first existing row comes before the last in either order mode, so they
                // appear in this order among the selected rows.
                QCOMPARE(selectedTexts, (QStringList{selectedText, currentText}));
                QCOMPARE(lst.currentItem()->text(), currentText);
            }
        }
    }

    // A missing file or an empty path adds nothing to the list and creates no file.
    void loadOfMissingFileAddsNothing()
    {
        QTemporaryDir dir;
        ListBox lst;
        fill(lst, {"kept"});
        ListLoad(dir.filePath("missing.qv"), lst);
        ListLoadWithEvents(dir.filePath("missing.qv"), lst);
        ListLoad(QString(), lst);
        QCOMPARE(itemsOf(lst), QStringList{"kept"});
        QVERIFY(!QFile::exists(dir.filePath("missing.qv")));
    }

    void saveGuarded()
    {
        QTemporaryDir dir;
        const QString saved = QDir::currentPath();
        // With the working directory in the temporary folder, a save to an empty path must leave
        // no file there, hidden ones included.
        QDir::setCurrent(dir.path());
        ListBox lst;
        fill(lst, {"a", "b"});
        ListSaveGuarded(QString(), lst);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        ListSaveGuarded(dir.filePath("list.txt"), lst);
        // The old working directory is restored before the comparison, so a failing QCOMPARE,
        // which returns early, does not leave it changed.
        QDir::setCurrent(saved);
        QCOMPARE(fileBytes(dir.filePath("list.txt")), QByteArray("a\r\nb\r\n"));
    }

    void saveIntoMissingFolderWritesNothing()
    {
        QTemporaryDir dir;
        ListBox lst;
        fill(lst, {"a"});
        // The folder does not exist, so nothing can be written; the list must stay as it was and
        // no folder or file may appear.
        ListSave(dir.filePath("missing/list.txt"), lst);
        QCOMPARE(itemsOf(lst), QStringList{"a"});
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // Handlers that run during the load may change the list; later items still go in.
    void loadWithEventsWhileListChanges()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("list.txt");
        putBytes(path, "a\r\nb\r\nc\r\n");
        ListBox lst;
        // The timer is bound to context, so its callback is dropped if context is destroyed before
        // events are processed.
        QObject context;
        // A zero-delay timer fires only when events are processed, so it runs inside
        // ListLoadWithEvents; the expected order shows "x" is added before any loaded item.
        QTimer::singleShot(0, &context, [&lst] { lst.AddItem(QStringLiteral("x")); });
        QThread::msleep(5); // past the pump's idle interval, so its first call runs
        ListLoadWithEvents(path, lst);
        QCOMPARE(itemsOf(lst), (QStringList{"x", "a", "b", "c"}));
    }

    // A handler that destroys the list ends the load instead of writing into it.
    void loadWithEventsStopsWhenListGoes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("list.txt");
        putBytes(path, "a\r\nb\r\nc\r\n");
        auto *lst = new ListBox;
        const QPointer<ListBox> watch(lst);
        QObject context;
        // The handler deletes the list while the load is running; the test passes only if the load
        // stops using the list once it is gone.
        QTimer::singleShot(0, &context, [lst] { delete lst; });
        QThread::msleep(5);
        ListLoadWithEvents(path, *lst);
        // A QPointer turns null when its object is deleted, so this shows the handler ran.
        QVERIFY(watch.isNull());
    }
};

QV_TEST_CLASS(TestListFiles)
#include "test_listfiles.moc"
