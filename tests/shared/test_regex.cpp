/*
 * Checks the pattern helpers RegexMatch, RegexTest and RegexReplace, and the HTML stripper
 * StripHtml, through data-driven Qt Test slots: each _data slot fills a table that its namesake
 * slot reads row by row with QFETCH. The rows pin what callers rely on: case is ignored, '.' does
 * not cross a line break, the last match is returned, and a bad pattern gives an empty or
 * unchanged result. StripHtml is checked three ways: against fixed expectations, against
 * stripHtmlStepByStep (the same fifteen replacements run through RegexReplace), and on random
 * token strings. One more slot checks that MarkupScan's letter comparison agrees with the engine's
 * case-insensitive matching over the whole Basic Multilingual Plane.
 */
#include "TestRegistry.h"

#include "platform/RegExp.h"
#include "shared/HarvestScan.h"
#include "shared/MarkupScan.h"
#include "shared/Regex.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// The group is greedy, so on one line it runs from the first <title> to the last </title>. Since
// '.' stops at a line break, titles on separate lines match one by one, and the last of them is
// returned.
const QString TitlePattern = QStringLiteral("<title>(.*)</title>");
// This is a reference to HarvestScan's own pattern, so these rows test the very pattern the
// harvester uses.
const QString &EmailPattern = HarvestScan::EmailPattern;

// StripHtml as its fifteen steps read, each one a RegexReplace.
QString stripHtmlStepByStep(QString html)
{
    // The order matters. &amp; becomes & after &nbsp; but before &quot;, &gt; and &lt;, so
    // "a&amp;lt;b" becomes "a&lt;b" and then "a b", while "a&amp;nbsp;b" stops at "a&nbsp;b". The
    // block steps come before the tag step so that a closed style or script loses its content, not
    // only its tags.
    static const char *const steps[][2] = {
        {"<style[^>]*>[\\s\\S]*?</style>", " "}, {"<script[^>]*>[\\s\\S]*?</script>", " "},
        {"<!--[\\s\\S]*?-->", " "},              {"<[^>]*>", " "},
        {"&nbsp;", " "}, {"&amp;", "&"}, {"&quot;", " "}, {"&gt;", " "}, {"&lt;", " "}, {"&copy;", " "},
        {"&raquo;", " "}, {"&#149;", " "}, {"&#176;", " "}, {"&#183;", " "}, {"&#187;", " "},
    };
    for (const auto &step : steps)
        RegexReplace(html, QString::fromLatin1(step[0]), QString::fromLatin1(step[1]));
    return html;
}

} // namespace

class TestRegex : public QObject {
    Q_OBJECT

private slots:
    void regexMatch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        // Both 12 and 34 match, and RegexMatch returns the second, not the first.
        QTest::newRow("last of two numbers") << "a 12 b 34 c" << "\\d+" << "34";
        QTest::newRow("title tags included") << "<head><title>Home</title></head>" << TitlePattern
                                             << "<title>Home</title>";
        QTest::newRow("two titles on one line") << "<title>A</title> x <title>B</title>!" << TitlePattern
                                                << "<title>A</title> x <title>B</title>";
        QTest::newRow("two titles on two lines") << "<title>A</title>\n<title>B</title>" << TitlePattern
                                                 << "<title>B</title>";
        QTest::newRow("capital tags") << "<TITLE>Up</TITLE>" << TitlePattern << "<TITLE>Up</TITLE>";
        // The pattern needs '>' right after "title", so an attribute makes it miss and the result
        // is empty.
        QTest::newRow("title with attribute") << "<title lang=en>X</title>" << TitlePattern << "";
        QTest::newRow("no match") << "nothing here" << "\\d" << "";
        // An invalid pattern gives an empty string, not an error.
        QTest::newRow("invalid pattern") << "a(b" << "(" << "";
        QTest::newRow("last address") << "a@b.com, C@D.ORG." << EmailPattern << "C@D.ORG";
        // The expected value shows that '+' is not taken as part of an address, so only what
        // follows it is returned.
        QTest::newRow("address part") << "mail john+doe@example.com" << EmailPattern << "doe@example.com";
        // The pattern text is not escaped: each '.' matches any character, here the '-'.
        QTest::newRow("data used as pattern") << "see www-example.com" << "www.example.com" << "www-example.com";
    }
    void regexMatch()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        const QString before = text;
        QCOMPARE(RegexMatch(text, pattern), expected);
        // RegexMatch reads the text without changing it.
        QCOMPARE(text, before);
    }

    void regexTest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("expected");
        QTest::newRow("case ignored") << "HELLO World" << "hello world" << true;
        QTest::newRow("accents ignore case") << QString::fromUtf8("CAFÉ") << QString::fromUtf8("café") << true;
        QTest::newRow("not found") << "abc" << "abd" << false;
        QTest::newRow("unclosed parenthesis") << "a(b" << "a(b" << false;
        QTest::newRow("unclosed class") << "a[b" << "a[b" << false;
        // An empty pattern matches the empty string at the start of any text.
        QTest::newRow("empty pattern") << "abc" << "" << true;
        // Without multiline mode, '^' holds only at the start of the text, not after the line
        // break.
        QTest::newRow("multiline off") << "a\nb" << "^b" << false;
        QTest::newRow("host name as pattern") << "http://sub.example.com/x" << "example.com" << true;
    }
    void regexTest()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(bool, expected);
        QCOMPARE(RegexTest(text, pattern), expected);
    }

    void regexReplace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("expected");
        QTest::newRow("every match, case ignored") << "Cat cat CAT" << "cat" << "dog" << "dog dog dog";
        QTest::newRow("groups") << "John Smith" << "(\\w+) (\\w+)" << "$2, $1" << "Smith, John";
        QTest::newRow("removal") << "href=\"a.html\"" << "href[\\s]?=[\\s\\\"\\']" << "" << "a.html\"";
        QTest::newRow("no match") << "abc" << "x" << "y" << "abc";
        QTest::newRow("invalid pattern") << "a(b" << "(b" << "x" << "a(b";
        // The nested quantifier backtracks on a run of 3000 'a's that ends in 'b'. The expected
        // value is the input itself, so a match that fails this way leaves the text as it was.
        QTest::newRow("runaway pattern") << QString(3000, QLatin1Char('a')) + "b" << "(a+)+$" << ""
                                         << QString(3000, QLatin1Char('a')) + "b";
        // Each match costs a scan to the end: the whole call has one budget,
        // and spending it leaves the text as it was, not half replaced.
        const QString letters = QString(200'000, QLatin1Char('a')) + QLatin1Char('b');
        // Each of the 200,000 places starts a match whose lookahead scans on to the final 'b'.
        // That comes to around 10^10 character steps in all, though no single match is slow.
        QTest::newRow("runaway over every place") << letters << "a(?=a*b)" << "x" << letters;
    }
    void regexReplace()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, expected);
        const QString result = RegexReplace(text, pattern, replacement);
        QCOMPARE(result, expected);
        QCOMPARE(text, expected); // the caller's text changed too
    }

    void stripHtml_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        QTest::newRow("entity amp") << "<p>Tom &amp; Jerry</p>" << " Tom & Jerry ";
        QTest::newRow("amp then lt") << "a&amp;lt;b" << "a b";
        QTest::newRow("amp then nbsp") << "a&amp;nbsp;b" << "a&nbsp;b";
        QTest::newRow("style across lines") << "<style type=\"text/css\">\nb { }\n</style>x" << " x";
        QTest::newRow("script in capitals") << "<SCRIPT src=x>\nalert(1)\n</Script>y" << " y";
        QTest::newRow("unclosed script keeps its text") << "<script>alert(1)" << " alert(1)";
        QTest::newRow("unclosed style, closed script") << "<style>a<script>b</script>c" << " a c";
        QTest::newRow("two blocks") << "<style>a</style>b<STYLE>c</STYLE>" << " b ";
        QTest::newRow("script tag without end") << "<script x</script>z" << " z";
        QTest::newRow("comment") << "<!-- c\n -->z" << " z";
        QTest::newRow("comment mark inside its opening") << "<!-->x-->" << " ";
        QTest::newRow("lone less-than") << "a < b and c > d" << "a   d";
        QTest::newRow("tag across lines") << "x<br\n/>y" << "x y";
        QTest::newRow("entities in capitals") << "&NBSP;&Copy;&#187;&#8212;&eacute;" << "   &#8212;&eacute;";
        QTest::newRow("quotes become blanks") << "a &quot;b&quot;" << "a  b ";
        QTest::newRow("no markup") << "plain text, no markup\r\n  kept" << "plain text, no markup\r\n  kept";
        QTest::newRow("long s in tag") << QString::fromUtf8("<ſcript>x</SCRIPT>y") << " y";
    }
    void stripHtml()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QString text = html;
        // StripHtml changes its argument and returns it, and the step-by-step version must agree
        // with both.
        QCOMPARE(StripHtml(text), expected);
        QCOMPARE(text, expected);
        QCOMPARE(stripHtmlStepByStep(html), expected);
    }

    // The block scanners compare letters as the pattern engine does with case
    // ignored, for every character of the Basic Multilingual Plane.
    void scannerCaseFoldingIsTheEngines()
    {
        QString everyChar;
        // Surrogate code units are left out, so every character is a whole code point and the
        // engine cannot read two of them as a pair.
        for (char32_t c = 1; c < 0x10000; ++c) {
            if (c < 0xD800 || c > 0xDFFF)
                everyChar += QChar(char16_t(c));
        }
        for (const QChar c : QStringView(u"<>/!-stylecrip")) {
            const char16_t letter = c.unicode();
            // Lower-case letters go in as they are; the other characters get a backslash so that
            // they are read as literals.
            RegExp re(QString(QChar(letter)).isLower() ? QString(QChar(letter)) : "\\" + QString(QChar(letter)));
            re.Global = true;
            re.IgnoreCase = true;
            QSet<char16_t> engine;
            for (const RegExp::Match &m : re.Execute(everyChar))
                engine.insert(m.Value.at(0).unicode());
            QSet<char16_t> scanner;
            for (const QChar c : everyChar) {
                if (MarkupScan::sameIgnoringCase(c, letter))
                    scanner.insert(c.unicode());
            }
            QCOMPARE(scanner, engine);
        }
    }

    // StripHtml's block scanners give what the fifteen pattern replacements give.
    void stripHtmlSameAsPatternSteps()
    {
        const QStringList tokens = {
            "<style", "<STYLE", QString::fromUtf8("<ſtyle"), " type=x", "<script", "<ScRiPt",
            QString::fromUtf8("<scrİpt"), "</style>", "</STYLE>", "</style", "</script>", "</SCRIPT>",
            QString::fromUtf8("</ſcript>"), "<!--", "-->", "<!-->", "--", ">", "<", "/", " ", "\n", "a",
            "&amp;", "&lt;", "&nbsp;", QString(QChar(0xD800)), QString::fromUtf8("😀"), QString::fromUtf8("é"),
        };
        // A fixed seed makes every run try the same 3000 strings, each of 1 to 24 tokens, and
        // QFAIL prints the one that differs.
        QRandomGenerator random(20240601);
        for (int round = 0; round < 3000; ++round) {
            QString html;
            const int count = random.bounded(1, 25);
            for (int k = 0; k < count; ++k)
                html += tokens.at(random.bounded(qsizetype(tokens.size())));
            QString fast = html;
            StripHtml(fast);
            const QString slow = stripHtmlStepByStep(html);
            if (fast != slow)
                QFAIL(qPrintable(QStringLiteral("differs on: ") + html));
        }
    }
};

QV_TEST_CLASS(TestRegex)
#include "test_regex.moc"
