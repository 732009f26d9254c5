// The parser's settings page: "Save" and "Reload" through config.ini.
#include "FileBytes.h"
#include "TestFolder.h"
#include "TestRegistry.h"

#include "parser/Quovane.h"
#include "platform/Environment.h"
#include "shared/Settings.h"

#include <QFile>
#include <QtTest>

namespace {

const QString kParser = QStringLiteral("Parser");

struct TextSetting {
    const char *key;
    TextBox *Quovane::*box;
};
const TextSetting kTextSettings[] = {
    {"SearchFind", &Quovane::Text11},   {"SearchReplace", &Quovane::Text12},   {"Timeout", &Quovane::Text10},
    {"TitleLength", &Quovane::Text7},   {"DescriptionLength", &Quovane::Text6}, {"EmailServer", &Quovane::Text17},
    {"EmailPort", &Quovane::Text18},    {"EmailClient", &Quovane::Text19},     {"EmailFrom", &Quovane::Text13},
    {"EmailSubject", &Quovane::Text14},
};

struct CheckSetting {
    const char *key;
    CheckBox *Quovane::*box;
    int builtIn;
};
const CheckSetting kCheckSettings[] = {
    {"SearchURL", &Quovane::Check8, 0},       {"SearchTitle", &Quovane::Check9, 1},
    {"SearchDescription", &Quovane::Check10, 1}, {"SearchEmail", &Quovane::Check11, 0},
    {"Header200OK", &Quovane::Check7, 1},     {"TitleProper", &Quovane::Check12, 1},
    {"DescriptionProper", &Quovane::Check13, 1}, {"EmailNotFound", &Quovane::Check6, 1},
    {"EmailWelcome", &Quovane::Check15, 0},
};

} // namespace

class TestSettingsPage : public QObject {
    Q_OBJECT

    TestProgramFolder m_folder;
    QString iniFile() const { return Environment::programFile(QStringLiteral("config.ini")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
    }

    void init() { QFile::remove(iniFile()); }

    // First start: every text box empty (the port box too), the check boxes
    // at their built-in states, nothing written.
    void noSettingsFile()
    {
        Quovane window;
        for (const TextSetting &s : kTextSettings)
            QVERIFY2((window.*s.box)->Text().isEmpty(), s.key);
        QVERIFY(window.Text15->Text().isEmpty());
        QVERIFY(window.Text16->Text().isEmpty());
        for (const CheckSetting &s : kCheckSettings)
            QVERIFY2((window.*s.box)->Value() == s.builtIn, s.key);
        QVERIFY(!QFile::exists(iniFile()));
        // The description pattern's hidden parts are not settings.
        QVERIFY(!window.Text5->Text().isEmpty());
    }

    // Every setting, saved by one window, is what the next window opens with.
    void roundTrip()
    {
        const QString message = QStringLiteral("Dear webmaster,\r\n\r\nwe liked \"%1\", 100% & more.\r\n");
        const QString footer = QStringLiteral("-- \r\nSent by the parser");
        {
            Quovane window;
            int n = 0;
            for (const TextSetting &s : kTextSettings)
                (window.*s.box)->SetText(QStringLiteral("%1 value %2").arg(QLatin1String(s.key)).arg(++n));
            window.Text11->SetText(QStringLiteral("  '  "));  // blanks at both ends
            window.Text12->SetText(QStringLiteral("\"\\'\"")); // in quotes
            for (const CheckSetting &s : kCheckSettings)
                (window.*s.box)->SetValue(1 - s.builtIn);
            window.Text15->SetText(message);
            window.Text16->SetText(footer);
            window.Command18->click();
        }
        const QByteArray bytes = fileBytes(iniFile());
        QVERIFY(bytes.startsWith("[Parser]\r\n"));
        QVERIFY(bytes.contains("EmailMessage=Dear webmaster,QVNEWLINEQVNEWLINEwe liked \"%1\", 100% & more.QVNEWLINE\r\n"));
        QVERIFY(bytes.contains("EmailFooter=-- QVNEWLINESent by the parser\r\n"));
        QCOMPARE(bytes.count("\r\n"), 22); // the section line and 21 keys, nothing raw in a value

        Quovane window;
        int n = 0;
        for (const TextSetting &s : kTextSettings) {
            const QString expected = QStringLiteral("%1 value %2").arg(QLatin1String(s.key)).arg(++n);
            if (s.box != &Quovane::Text11 && s.box != &Quovane::Text12)
                QCOMPARE((window.*s.box)->Text(), expected);
        }
        QCOMPARE(window.Text11->Text(), QStringLiteral("  '  "));
        QCOMPARE(window.Text12->Text(), QStringLiteral("\"\\'\""));
        for (const CheckSetting &s : kCheckSettings)
            QVERIFY2((window.*s.box)->Value() == 1 - s.builtIn, s.key);
        QCOMPARE(window.Text15->Text(), message);
        QCOMPARE(window.Text16->Text(), footer);
    }

    // "Reload" takes back what is stored, discarding unsaved changes, and
    // empties a text box whose key is gone.
    void reloadDiscardsChanges()
    {
        Quovane window;
        window.Text18->SetText(QStringLiteral("25"));
        window.Text17->SetText(QStringLiteral("smtp.example.test"));
        window.Command18->click();
        window.Text17->SetText(QStringLiteral("changed"));
        window.Command19->click();
        QCOMPARE(window.Text17->Text(), QStringLiteral("smtp.example.test"));
        QCOMPARE(window.Text18->Text(), QStringLiteral("25"));

        QByteArray bytes = fileBytes(iniFile());
        QVERIFY(bytes.contains("EmailPort=25\r\n"));
        bytes.replace("EmailPort=25\r\n", "");
        putBytes(iniFile(), bytes);
        window.Command19->click();
        QVERIFY(window.Text18->Text().isEmpty());
        QCOMPARE(window.Text17->Text(), QStringLiteral("smtp.example.test"));
    }

    // A value longer than a line edit's default limit (32,767 characters)
    // comes back whole at "Reload", and the next "Save" stores it whole.
    void longValueReadsBackWhole()
    {
        QString value;
        for (int n = 0; value.size() < 40'000; ++n)
            value += QStringLiteral("%1,").arg(n);
        putBytes(iniFile(), "[Parser]\r\nSearchReplace=" + value.toUtf8() + "\r\n");
        Quovane window;
        window.Command19->click();
        QCOMPARE(window.Text12->Text().size(), value.size());
        QCOMPARE(window.Text12->Text(), value);
        window.Command18->click();
        QVERIFY(fileBytes(iniFile()).contains("SearchReplace=" + value.toUtf8() + "\r\n"));
    }

    // The marker in any case of letters becomes a line break; old files may
    // hold it anywhere.
    void markerInStoredText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("capitals") << "aQVNEWLINEb" << "a\r\nb";
        QTest::newRow("small letters") << "aqvnewlineb" << "a\r\nb";
        QTest::newRow("mixed") << "QvNewLineaQVNEWLINE" << "\r\na\r\n";
        QTest::newRow("none") << "plain" << "plain";
    }
    void markerInStoredText()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        WriteIni(kParser, QStringLiteral("EmailMessage"), stored, iniFile());
        WriteIni(kParser, QStringLiteral("EmailFooter"), stored, iniFile());
        Quovane window;
        QCOMPARE(window.Text15->Text(), shown);
        QCOMPARE(window.Text16->Text(), shown);
    }

    // A message that holds the marker word comes back with a line break in
    // its place.
    void markerWordInMessage()
    {
        {
            Quovane window;
            window.Text15->SetText(QStringLiteral("the word qvnewline here"));
            window.Command18->click();
        }
        Quovane window;
        QCOMPARE(window.Text15->Text(), QStringLiteral("the word \r\n here"));
    }

    // A stored state takes only when it is a whole number that is a state.
    void checkBoxValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("whenTicked");  // from a box that was ticked
        QTest::addColumn<int>("whenClear");   // from a box that was clear
        QTest::newRow("1") << "1" << 1 << 1;
        QTest::newRow("0") << "0" << 0 << 0;
        QTest::newRow("2, greyed") << "2" << 2 << 2;
        QTest::newRow("empty") << "" << 1 << 0;
        QTest::newRow("letters") << "yes" << 1 << 0;
        QTest::newRow("3") << "3" << 1 << 0;
        QTest::newRow("-1") << "-1" << 1 << 0;
        QTest::newRow("1x") << "1x" << 1 << 0;
    }
    void checkBoxValues()
    {
        QFETCH(QString, stored);
        QFETCH(int, whenTicked);
        QFETCH(int, whenClear);
        for (const CheckSetting &s : kCheckSettings)
            WriteIni(kParser, QString::fromLatin1(s.key), stored, iniFile());
        Quovane window;
        for (const CheckSetting &s : kCheckSettings)
            QVERIFY2((window.*s.box)->Value() == (s.builtIn == 1 ? whenTicked : whenClear), s.key);
        // "Reload" again, from the states just taken.
        for (const CheckSetting &s : kCheckSettings)
            (window.*s.box)->SetValue(1);
        window.Command19->click();
        for (const CheckSetting &s : kCheckSettings)
            QVERIFY2((window.*s.box)->Value() == whenTicked, s.key);
    }

    // Keys are written in their order, all in the one section.
    void keyOrder()
    {
        Quovane window;
        window.Command18->click();
        const QList<QByteArray> lines = fileBytes(iniFile()).split('\n');
        QStringList keys;
        for (const QByteArray &line : lines) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                keys.append(QString::fromLatin1(line.left(eq)));
        }
        QCOMPARE(keys, QStringList({"SearchFind", "SearchReplace", "SearchURL", "SearchTitle", "SearchDescription",
                                    "SearchEmail", "Timeout", "Header200OK", "TitleProper", "TitleLength",
                                    "DescriptionProper", "DescriptionLength", "EmailNotFound", "EmailWelcome",
                                    "EmailServer", "EmailPort", "EmailClient", "EmailFrom", "EmailSubject",
                                    "EmailMessage", "EmailFooter"}));
        QVERIFY(fileBytes(iniFile()).contains("SearchTitle=1\r\n"));
        QVERIFY(fileBytes(iniFile()).contains("SearchURL=0\r\n"));
    }
};

QV_TEST_CLASS(TestSettingsPage)
#include "test_settingspage.moc"
