// The shared text rules: line ends both ways, and the two blank rules side by
// side (spaces only, spaces and tabs), which must stay different.
#include "TestRegistry.h"

#include "platform/TextRules.h"

#include <QtTest>

class TestTextRules : public QObject {
    Q_OBJECT
private slots:
    void lineEnds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("crLf");
        QTest::addColumn<QString>("lf");
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("no line end") << "a b" << "a b" << "a b";
        QTest::newRow("CR LF") << "a\r\nb" << "a\r\nb" << "a\nb";
        // A lone LF becomes CR LF in the first form and stays as it is in the second.
        QTest::newRow("lone LF") << "a\nb" << "a\r\nb" << "a\nb";
        QTest::newRow("lone CR") << "a\rb" << "a\r\nb" << "a\nb";
        // LF followed by CR is read as two line ends, not as one reversed pair, so each form gets
        // two ends.
        QTest::newRow("LF CR is two") << "a\n\rb" << "a\r\n\r\nb" << "a\n\nb";
        // The first CR ends a line alone and the CR LF after it is a single end, giving two ends.
        QTest::newRow("CR CR LF") << "\r\r\n" << "\r\n\r\n" << "\n\n";
        QTest::newRow("at both ends") << "\nx\r" << "\r\nx\r\n" << "\nx\n";
    }
    void lineEnds()
    {
        QFETCH(QString, text);
        QFETCH(QString, crLf);
        QFETCH(QString, lf);
        QCOMPARE(WithCrLf(text), crLf);
        QCOMPARE(WithLf(text), lf);
        // Going through the LF form first must not change the CR LF result, so no line end is lost
        // or merged on the way.
        QCOMPARE(WithCrLf(WithLf(text)), crLf);
    }

    void blanks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spacesCut");
        QTest::addColumn<QString>("spacesAndTabsCut");
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("spaces") << "  a b  " << "a b" << "a b";
        // TrimSpaces cuts only the space character, so the tab at each end stops it and nothing is
        // cut.
        QTest::newRow("tabs stay for spaces only") << "\t a \t" << "\t a \t" << "a";
        // Inner tabs are all that TrimSpaces leaves here, since only the outer spaces go.
        QTest::newRow("tab inside spaces") << " \ta\t " << "\ta\t" << "a";
        // TrimSpaces cuts the two spaces and leaves the tab between them; TrimSpacesAndTabs leaves
        // nothing.
        QTest::newRow("only blanks") << " \t " << "\t" << "";
        // CR and LF are not blanks under either rule.
        QTest::newRow("other white space stays") << "\r\na\n" << "\r\na\n" << "\r\na\n";
        // A no-break space counts as a blank under neither rule; only the trailing space goes.
        QTest::newRow("no-break space stays") << QStringLiteral("\u00a0a ") << QStringLiteral("\u00a0a")
                                              << QStringLiteral("\u00a0a");
    }
    void blanks()
    {
        QFETCH(QString, text);
        QFETCH(QString, spacesCut);
        QFETCH(QString, spacesAndTabsCut);
        QCOMPARE(TrimSpaces(text), spacesCut);
        QCOMPARE(TrimSpacesAndTabs(text), spacesAndTabsCut);
        QVERIFY(IsSpaceOrTab(QLatin1Char(' ')) && IsSpaceOrTab(QLatin1Char('\t')));
        // Line feed and no-break space are not blanks, in line with the trim rows above.
        QVERIFY(!IsSpaceOrTab(QLatin1Char('\n')) && !IsSpaceOrTab(QChar(0xa0)));
    }
};

QV_TEST_CLASS(TestTextRules)
#include "test_textrules.moc"
