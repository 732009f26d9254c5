/*
 * Checks the text-cleaning procedures RemoveLineBreaks, RemoveDoubleSpaces, FixLineBreaks,
 * StripHtml and ProperCase against the simple versions in the Reference namespace. Those versions
 * work with QString::replace, RegexReplace and one code point at a time. sameAsReference runs
 * every procedure, plus the chain RemoveLineBreaks, RemoveDoubleSpaces, ProperCase, on the rows
 * from shapeRows: hand-made page shapes and forty random strings. The other slots pin single
 * behaviours with fixed rows. They also check that RemoveLineBreaks and RemoveDoubleSpaces change
 * their argument in place, while FixLineBreaks and ProperCase leave it as it was.
 */
#include "TestRegistry.h"

#include "shared/Regex.h"
#include "shared/TextCleaning.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// The procedures as they were first written, on the toolkit's replace and one
// string per character: the rewritten ones must give the same text.
namespace Reference {

// Each tab, CR and LF becomes one blank, so CR LF gives two blanks.
QString removeLineBreaks(QString text)
{
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// QString::replace works left to right without overlap, so one pass roughly halves a run: four
// blanks go to two and then to one, and the loop repeats until no pair is left. Only ' ' counts,
// so a tab beside a blank stays.
QString removeDoubleSpaces(QString text)
{
    while (text.contains(QStringLiteral("  "))) {
        text.replace(QStringLiteral("  "), QStringLiteral(" "));
        text.replace(QStringLiteral("  "), QStringLiteral(" "));
    }
    return text;
}

QString fixLineBreaks(QString text)
{
    // CR LF is first cut to LF so that the second step cannot make CR CR LF. A lone CR has no LF
    // after it and stays, so "a\r\r\nb" comes back unchanged.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

// Maps one code point at a time through QChar's single-character case mapping, so a letter never
// grows: 'ß' stays 'ß' when upper-cased.
QString mapEach(const QString &text, char32_t (*map)(char32_t))
{
    QString out;
    for (const char32_t c : text.toUcs4()) {
        const char32_t mapped = map(c);
        out += QString::fromUcs4(&mapped, 1);
    }
    return out;
}

char32_t upper(char32_t c) { return QChar::toUpper(c); }
char32_t lower(char32_t c) { return QChar::toLower(c); }

// The word is lower-cased whole, then the first character of each part is upper-cased. Parts are
// split by NUL, tab, LF, VT, FF and CR, which stay in the text. Only the first character of a part
// is tried, so a leading '(' or digit uses up the capital: "(hello)" and "3rd" stay lower-case.
QString properWord(const QString &word)
{
    const QString low = mapEach(word, lower);
    QString out;
    bool partStart = true;
    for (qsizetype k = 0; k < low.size(); ++k) {
        const QChar c = low.at(k);
        const char16_t u = c.unicode();
        if (u == 0 || u == '\t' || u == '\n' || u == 0x0B || u == 0x0C || u == '\r') {
            out += c;
            partStart = true;
        } else if (!partStart) {
            out += c;
        } else {
            partStart = false;
            // A high surrogate followed by a low one is upper-cased as one code point, and k then
            // skips the low half.
            const bool pair = c.isHighSurrogate() && k + 1 < low.size() && low.at(k + 1).isLowSurrogate();
            out += mapEach(low.mid(k, pair ? 2 : 1), upper);
            k += pair ? 1 : 0;
        }
    }
    return out;
}

// Splits only on ' ' and adds one blank after every word, so the result always ends in a blank and
// " " gives two. A word is capitalized when it comes first or the previous word ends in '.', '!'
// or '?'. In "one.  TWO" the empty word between the two blanks takes that capital, so "TWO"
// becomes "two".
QString properCase(const QString &text)
{
    if (text.isEmpty())
        return QString();
    const QStringList words = text.split(QLatin1Char(' '));
    QString out;
    for (qsizetype k = 0; k < words.size(); ++k) {
        const QString &previous = k ? words.at(k - 1) : QString();
        const bool capital = k == 0 || previous.endsWith(QLatin1Char('.')) || previous.endsWith(QLatin1Char('!')) ||
                             previous.endsWith(QLatin1Char('?'));
        out += (capital ? properWord(words.at(k)) : mapEach(words.at(k), lower)) + QLatin1Char(' ');
    }
    return out;
}

// HTML to text by its fifteen pattern replacements, one after the other.
QString stripHtml(QString html)
{
    static const char16_t *const steps[][2] = {
        {u"<style[^>]*>[\\s\\S]*?</style>", u" "}, {u"<script[^>]*>[\\s\\S]*?</script>", u" "},
        {u"<!--[\\s\\S]*?-->", u" "}, {u"<[^>]*>", u" "}, {u"&nbsp;", u" "}, {u"&amp;", u"&"},
        {u"&quot;", u" "}, {u"&gt;", u" "}, {u"&lt;", u" "}, {u"&copy;", u" "}, {u"&raquo;", u" "},
        {u"&#149;", u" "}, {u"&#176;", u" "}, {u"&#183;", u" "}, {u"&#187;", u" "},
    };
    for (const auto &step : steps)
        RegexReplace(html, QString::fromUtf16(step[0]), QString::fromUtf16(step[1]));
    return html;
}

} // namespace Reference

QString repeated(const QString &piece, int times)
{
    QString out;
    for (int k = 0; k < times; ++k)
        out += piece;
    return out;
}

// Random text over characters that each procedure treats specially, from a fixed seed.
QString randomText(quint32 seed, int length)
{
    // Besides blanks, line breaks and sentence marks, the alphabet holds markup characters,
    // letters whose case mapping goes beyond ASCII (ß, É, dotted capital I, Kelvin sign, a
    // title-case digraph), and NUL, VT and FF. The two surrogate halves are picked one at a time,
    // so they appear alone or, by chance, as a pair.
    static const QString alphabet = QStringLiteral(" \t\r\n.!?aZ<>&;s-ßÉi\u0130\u212A\u01C5") + QChar(0) +
                                    QChar(0x0B) + QChar(0x0C) + QChar(0xD800) + QChar(0xDC00);
    QRandomGenerator random(seed);
    QString out;
    for (int k = 0; k < length; ++k) {
        // Two values past the end of the alphabet stand for the supplementary-plane letters below.
        const quint32 pick = random.bounded(quint32(alphabet.size() + 2));
        if (pick < quint32(alphabet.size()))
            out += alphabet.at(pick);
        else // a whole surrogate pair: a letter outside the first plane, upper or lower case
            out += QString::fromUcs4(pick == quint32(alphabet.size()) ? U"\U00010400" : U"\U00010428", 1);
    }
    return out;
}

} // namespace

class TestTextCleaning : public QObject {
    Q_OBJECT

    // Small pages of each shape that has been slow on large pages, and random mixes.
    static void shapeRows()
    {
        // This is kept out of the slots so that sameAsReference_data can share these rows. The
        // random rows use seeds 1 to 40, with lengths of 3 to 120.
        QTest::addColumn<QString>("text");
        QTest::newRow("blank-rich") << repeated(QStringLiteral("<p>Fresh  bread.</p>") + QString(7, QLatin1Char(' ')), 9)
                                           + QString(40, QLatin1Char(' '));
        QTest::newRow("long indented table")
            << QStringLiteral("<table>\r\n") +
                   repeated(QStringLiteral("\t\t    <tr>\r\n\t\t        <td>CELL one</td>\r\n\t\t    </tr>\n"), 6);
        QTest::newRow("all <") << QString(50, QLatin1Char('<'));
        QTest::newRow("all entities") << repeated(QStringLiteral("&nbsp;&AMP;&quot;&gt;&lt;&copy;&raquo;&#149;"), 4);
        QTest::newRow("one long line") << repeated(QStringLiteral("our SHOP sells bread. call us!  now? "), 8);
        QTest::newRow("many lines") << repeated(QStringLiteral("a Line\nanother.\r\n\r\r\n\n"), 8);
        QTest::newRow("blanks only") << QString(33, QLatin1Char(' '));
        QTest::newRow("line breaks only") << QStringLiteral("\n\r\n\r\r\n\n\n");
        QTest::newRow("empty") << QString();
        QTest::newRow("tags, blocks and entities")
            << QStringLiteral("<B>a</b> <<x>&AMP;lt;&nbsp <SCRIPT a>x<b></script><!-- c <p> -->> &#187;<style>y&NBſP;&nbsp;&amp;amp;lt;&amp;nbsp;&aMp;#183;&amp&#176;&lt") +
                   QChar(0x017F) + QStringLiteral("</Style><a href=\"x\"");
        QTest::newRow("runs of <")
            << QStringLiteral("<<<<<<<<<<<<<<<<<<<sTyLe a>x</style><<<<<<<<<<<!-- y --><<<\u017Fcript>z</\u017Fcript>"
                              "<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<!-");
        for (quint32 seed = 1; seed <= 40; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("random %1").arg(seed))) << randomText(seed, int(seed * 3));
    }

private slots:
    void sameAsReference_data() { shapeRows(); }
    void sameAsReference()
    {
        QFETCH(QString, text);
        QString lineBreaks = text;
        // Each in-place procedure is compared both on its result and on the string it changed.
        QCOMPARE(RemoveLineBreaks(lineBreaks), Reference::removeLineBreaks(text));
        QCOMPARE(lineBreaks, Reference::removeLineBreaks(text));
        QString blanks = text;
        QCOMPARE(RemoveDoubleSpaces(blanks), Reference::removeDoubleSpaces(text));
        QCOMPARE(blanks, Reference::removeDoubleSpaces(text));
        QCOMPARE(FixLineBreaks(text), Reference::fixLineBreaks(text));
        QString html = text;
        QCOMPARE(StripHtml(html), Reference::stripHtml(text));
        QCOMPARE(ProperCase(text), Reference::properCase(text));
        // As the parse loop chains them.
        QString chained = text;
        // As in the parse loop, RemoveLineBreaks works in place, and the result of
        // RemoveDoubleSpaces feeds ProperCase directly.
        RemoveLineBreaks(chained);
        QCOMPARE(ProperCase(RemoveDoubleSpaces(chained)),
                 Reference::properCase(Reference::removeDoubleSpaces(Reference::removeLineBreaks(text))));
    }

    void removeLineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("CR LF gives two blanks") << "one\r\ntwo" << "one  two";
        QTest::newRow("tab") << "a\tb" << "a b";
        QTest::newRow("lone CR and LF") << "a\rb\nc" << "a b c";
        // Only tab, CR and LF are touched, so VT and FF stay.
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
        // FixLineBreaks returns a new string and leaves its argument as it was.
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
        // An apostrophe or hyphen does not start a new part, so the letters after it go
        // lower-case.
        QTest::newRow("apostrophe and hyphen") << "o'NEIL. mary-JANE" << "O'neil. Mary-jane ";
        QTest::newRow("each letter keeps its length") << QString::fromUtf8("ßTRASSE. ÉTÉ") << QString::fromUtf8("ßtrasse. Été ");
        QTest::newRow("control characters split words")
            << QString("first\tsecond\nthird\rfourth\x0b" "fifth\x0csixth") + QChar(0) + "seventh"
            << QString("First\tSecond\nThird\rFourth\x0b" "Fifth\x0cSixth") + QChar(0) + "Seventh ";
        // After "end." only the next word takes a capital, but each tab-separated part of it does:
        // "a\tb" gives "A\tB", while "c\td" stays lower-case.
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
