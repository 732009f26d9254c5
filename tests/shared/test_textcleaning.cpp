#include "TestRegistry.h"

#include "shared/TextCleaning.h"

#include <QtTest>

class TestTextCleaning : public QObject {
    Q_OBJECT

private slots:
    void removeLineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("CR LF gives two blanks") << "one\r\ntwo" << "one  two";
        QTest::newRow("tab") << "a\tb" << "a b";
        QTest::newRow("lone CR and LF") << "a\rb\nc" << "a b c";
        QTest::newRow("other controls stay") << "a\x0b\x0c b" << "a\x0b\x0c b";
        QTest::newRow("empty") << "" << "";
    }
    void removeLineBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(RemoveLineBreaks(text), expected);
        QCOMPARE(text, expected);
    }

    void removeDoubleSpaces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("five blanks") << "a     b" << "a b";
        QTest::newRow("unchanged") << "a b c" << "a b c";
        QTest::newRow("tab beside blank") << "a \tb\t c" << "a \tb\t c";
        QTest::newRow("ends keep one blank") << "  a  " << " a ";
        QTest::newRow("only blanks") << "        " << " ";
        QTest::newRow("long run") << "x" + QString(1000, QLatin1Char(' ')) + "y" << "x y";
        QTest::newRow("empty") << "" << "";
    }
    void removeDoubleSpaces()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(RemoveDoubleSpaces(text), expected);
        QCOMPARE(text, expected);
    }

    void fixLineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("LF lines") << "a\nb\n" << "a\r\nb\r\n";
        QTest::newRow("CR LF lines stay") << "a\r\nb\r\n" << "a\r\nb\r\n";
        QTest::newRow("lone CR stays") << "a\rb" << "a\rb";
        QTest::newRow("CR before CR LF") << "a\r\r\nb" << "a\r\r\nb";
        QTest::newRow("mixed") << "\n\r\n\n" << "\r\n\r\n\r\n";
    }
    void fixLineBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString before = text;
        QCOMPARE(FixLineBreaks(text), expected);
        QCOMPARE(text, before);
    }

    void properCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sentence") << "hello world. this IS" << "Hello world. This is ";
        QTest::newRow("leading blank") << " HELLO there" << " hello there ";
        QTest::newRow("two blanks after full stop") << "one.  TWO" << "One.  two ";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("one blank") << " " << "  ";
        QTest::newRow("exclamation and question") << "wow! GREAT? yes" << "Wow! Great? Yes ";
        QTest::newRow("apostrophe and hyphen") << "o'NEIL. mary-JANE" << "O'neil. Mary-jane ";
        QTest::newRow("control characters split words")
            << QString("first\tsecond\nthird\rfourth\x0b" "fifth\x0csixth") + QChar(0) + "seventh"
            << QString("First\tSecond\nThird\rFourth\x0b" "Fifth\x0cSixth") + QChar(0) + "Seventh ";
        QTest::newRow("split word after full stop") << "end. a\tb c\td" << "End. A\tB c\td ";
        QTest::newRow("accented") << QString::fromUtf8("ÉCOLE. été") << QString::fromUtf8("École. Été ");
        QTest::newRow("punctuation first") << "(hello) WORLD" << "(hello) world ";
        QTest::newRow("digits") << "3RD place" << "3rd place ";
    }
    void properCase()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString before = text;
        QCOMPARE(ProperCase(text), expected);
        QCOMPARE(text, before);
    }
};

QV_TEST_CLASS(TestTextCleaning)
#include "test_textcleaning.moc"
