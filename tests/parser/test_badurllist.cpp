// The bad-URL list of the parser window: "Add new", "Clear selected", "Save
// list" and "Load list".
#include "FileBytes.h"
#include "ListItems.h"
#include "TestFolder.h"
#include "TestRegistry.h"
#include "UserInput.h"

#include "parser/Quovane.h"
#include "platform/CommonDialog.h"
#include "platform/Environment.h"

#include <QFile>
#include <QtTest>

namespace {

void fill(ListBox &lst, const QStringList &items)
{
    for (const QString &item : items)
        lst.AddItem(item);
}

} // namespace

class TestBadUrlList : public QObject {
    Q_OBJECT

    TestProgramFolder m_folder;
    QList<CommonDialog::Request> m_dialogs;
    QString m_answer; // what the file dialog answers; empty is a cancel

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        CommonDialog::setAnswerer([this](const CommonDialog::Request &request) {
            m_dialogs.append(request);
            return m_answer;
        });
    }

    void cleanupTestCase() { CommonDialog::setAnswerer({}); }

    void init()
    {
        m_dialogs.clear();
        m_answer.clear();
    }

    void startsEmpty()
    {
        Quovane window;
        QCOMPARE(window.BadUrlList()->ListCount(), 0);
        QVERIFY(window.Text1->Text().isEmpty());
        QCOMPARE(window.BadUrlList()->selectionMode(), QAbstractItemView::ExtendedSelection);
    }

    void addNew_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("boxAfter");
        QTest::newRow("empty box") << QString() << QStringList{"ads", "track"} << QString();
        QTest::newRow("new") << "banner" << QStringList{"ads", "track", "banner"} << QString();
        QTest::newRow("already listed") << "ads" << QStringList{"ads", "track"} << QString();
        QTest::newRow("other case") << "ADS" << QStringList{"ads", "track", "ADS"} << QString();
        QTest::newRow("blanks kept") << " x " << QStringList{"ads", "track", " x "} << QString();
    }
    void addNew()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, after);
        QFETCH(QString, boxAfter);
        Quovane window;
        fill(*window.List2, {"ads", "track"});
        window.Text1->SetText(typed);
        window.Command14->click();
        QCOMPARE(itemsOf(*window.List2), after);
        QCOMPARE(window.Text1->Text(), boxAfter);
    }

    // Enter in the box adds nothing of its own.
    void enterDoesNothing()
    {
        Quovane window;
        window.Option2->click();
        QVERIFY(UserInput::showWindow(&window));
        window.Text1->SetText(QStringLiteral("ads"));
        UserInput::click(window.Text1);
        QCOMPARE(QApplication::focusWidget(), window.Text1);
        QVERIFY(UserInput::key(Qt::Key_Return));
        QCOMPARE(window.List2->ListCount(), 0);
        QCOMPARE(window.Text1->Text(), QStringLiteral("ads"));
    }

    void clearSelected_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("three of five") << QList<int>{0, 2, 3} << QStringList{"b", "e"};
        QTest::newRow("none") << QList<int>{} << QStringList{"a", "b", "c", "d", "e"};
        QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4} << QStringList{};
    }
    void clearSelected()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, left);
        Quovane window;
        fill(*window.List2, {"a", "b", "c", "d", "e"});
        for (int i : selected)
            window.List2->SetSelected(i, true);
        window.Command15->click();
        QCOMPARE(itemsOf(*window.List2), left);
    }

    // Saved patterns come back whole, commas and leading blanks included.
    void saveAndLoad()
    {
        const QString file = m_folder.filePath(QStringLiteral("bad.txt"));
        {
            Quovane window;
            fill(*window.List2, {"ads", "a,b", "  lead", "\\?ref="});
            m_answer = file;
            window.Command16->click();
            QCOMPARE(m_dialogs.size(), 1);
            const CommonDialog::Request &request = m_dialogs.at(0);
            QCOMPARE(request.kind, CommonDialog::Save);
            QCOMPARE(request.title, QStringLiteral("Save Bad URL list"));
            QCOMPARE(request.initDir, Environment::programFolder());
            QCOMPARE(request.filter, QStringLiteral("text files (*.txt)|*.txt|all files (*.*)|*.*"));
            QCOMPARE(window.cd().Flags, 4);
        }
        QVERIFY(QFile::exists(file));

        Quovane window;
        fill(*window.List2, {"track", "ads"});
        m_dialogs.clear();
        window.Command17->click();
        QCOMPARE(m_dialogs.size(), 1);
        const CommonDialog::Request &request = m_dialogs.at(0);
        QCOMPARE(request.kind, CommonDialog::Open);
        QCOMPARE(request.title, QStringLiteral("Load Bad URL list"));
        QCOMPARE(request.initDir, Environment::programFolder());
        QCOMPARE(request.filter, QStringLiteral("text files (*.txt)|*.txt|all files (*.*)|*.*"));
        QCOMPARE(window.cd().Flags, 4);
        // Entries already listed keep their places; the file's new ones follow.
        QCOMPARE(itemsOf(*window.List2), QStringList({"track", "ads", "a,b", "  lead", "\\?ref="}));
    }

    // Old files: bare items split at commas and lose leading blanks; repeats
    // in the file and entries already listed are listed once.
    void loadOldFile()
    {
        const QString file = m_folder.filePath(QStringLiteral("old.txt"));
        putBytes(file, "ads\r\nnew\r\na,b\r\n  lead\r\nnew\r\n\r\n");
        Quovane window;
        fill(*window.List2, {"ads"});
        m_answer = file;
        window.Command17->click();
        QCOMPARE(itemsOf(*window.List2), QStringList({"ads", "new", "a", "b", "lead", ""}));
    }

    // A cancel changes nothing: no file written, no entry added. A load that
    // cannot open its file still drops repeats.
    void cancelAndMissingFile()
    {
        const QString file = m_folder.filePath(QStringLiteral("kept.txt"));
        putBytes(file, "kept\r\n");
        Quovane window;
        fill(*window.List2, {"x", "y"});
        window.cd().FileName = file;
        m_answer.clear();
        window.Command16->click();
        QCOMPARE(fileBytes(file), QByteArray("kept\r\n"));
        window.Command17->click();
        QCOMPARE(itemsOf(*window.List2), QStringList({"x", "y"}));

        m_answer = m_folder.filePath(QStringLiteral("no such file.txt"));
        window.Command17->click();
        QCOMPARE(itemsOf(*window.List2), QStringList({"x", "y"}));
    }
};

QV_TEST_CLASS(TestBadUrlList)
#include "test_badurllist.moc"
