/*
 * Tests RegExp, whose Global, IgnoreCase and Multiline fields set how Execute, Test and Replace
 * match, and whose status() reports how the last call ended. The rows cover the pattern syntax
 * that is accepted and what it means, the syntax that is refused, case and line handling, how a
 * global loop steps over empty matches, and the $ tokens in replacements. A work budget must turn
 * runaway patterns into LimitReached while ordinary patterns over megabyte pages finish with the
 * same results as EngineReference on GeneratedPages. Further slots check that signal stalls do not
 * change results, that long calls on the window's thread let events run, and how PatternStop ends
 * calls.
 */
#include "EngineReference.h"
#include "GeneratedPages.h"
#include "TestRegistry.h"

#include "platform/PatternWorker.h"
#include "platform/RegExp.h"

#include <QRandomGenerator>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <thread>

namespace {

// Gathers each match's Value, in the order Execute returned them.
QStringList values(const RegExp::MatchCollection &matches)
{
    QStringList out;
    for (const RegExp::Match &m : matches)
        out << m.Value;
    return out;
}

// Global is set so that Execute lists every match, not just the first.
QStringList allMatches(const QString &pattern, const QString &text, bool ignoreCase = false, bool multiline = false)
{
    RegExp re(pattern);
    re.Global = true;
    re.IgnoreCase = ignoreCase;
    re.Multiline = multiline;
    return values(re.Execute(text));
}

} // namespace

class TestRegExp : public QObject {
    Q_OBJECT

private slots:
    void acceptedSyntax_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("matches");

        const QString cr = QStringLiteral("\r");
        // Dot skips LF alone; a CR is an ordinary character for it.
        QTest::newRow("dot skips LF") << "a.c" << "abc a\nc" << QStringList{"abc"};
        QTest::newRow("dot takes CR") << "a.c" << "a\rc" << QStringList{"a\rc"};
        // A backslash before a letter that has no escape meaning gives that letter, not an error;
        // IgnoreCase is on for every row here.
        QTest::newRow("escaped letter is the letter") << "\\q\\A\\z\\K\\p" << "xqAzKp" << QStringList{"qAzKp"};
        QTest::newRow("escaped punctuation") << "\\\"\\'\\." << "\"'. \"'x" << QStringList{"\"'."};
        // [] is a class that matches nothing, so [] followed by a and ] can never match anything.
        QTest::newRow("empty class matches nothing") << "a[]" << "a a[]" << QStringList{};
        QTest::newRow("empty class then text") << "[]a]" << "a] ]a]" << QStringList{};
        // [^] negates the empty class and so matches any character, LF included.
        QTest::newRow("negated empty class is any char") << "[^]" << "a\nb" << QStringList{"a", "\n", "b"};
        // No POSIX classes: [[:alpha:] is one class of its characters, followed by a literal ], so
        // it matches "a]" and ":]".
        QTest::newRow("posix-like text is plain class") << "[[:alpha:]]" << "a] :]" << QStringList{"a]", ":]"};
        // A brace that does not form a valid count is a literal brace, along with the text after
        // it.
        QTest::newRow("brace without count") << "x{" << "x{" << QStringList{"x{"};
        QTest::newRow("brace unclosed count") << "x{2" << "xx x{2" << QStringList{"x{2"};
        QTest::newRow("brace without low count") << "x{,3}" << "xxx x{,3}" << QStringList{"x{,3}"};
        // Five x give two matches of two each, and the fifth x is left over.
        QTest::newRow("brace count") << "x{2}" << "xxxxx" << QStringList{"xx", "xx"};
        QTest::newRow("lone closers are literal") << "a]b}" << "a]b}" << QStringList{"a]b}"};
        QTest::newRow("lazy") << "a+?" << "aaa" << QStringList{"a", "a", "a"};
        QTest::newRow("lazy braces") << "a{1,3}?" << "aa" << QStringList{"a", "a"};
        // \v is the vertical tab alone, not LF or form feed.
        QTest::newRow("vertical tab only") << "\\v" << "\n\x0b\f" << QStringList{"\x0b"};
        QTest::newRow("hex escape") << "\\x41\\x4" << "Ax4" << QStringList{"Ax4"};
        QTest::newRow("unicode escape") << "\\u00e9\\u41" << QString::fromUtf8("éu41") << QStringList{QString::fromUtf8("éu41")};
        QTest::newRow("unicode braces are a count") << "\\u{3}" << "uuuu" << QStringList{"uuu"};
        // Two surrogate escapes in a row combine into the one character outside the BMP.
        QTest::newRow("surrogate pair escape") << "\\uD83D\\uDE00" << QString::fromUtf8("a😀") << QStringList{QString::fromUtf8("😀")};
        QTest::newRow("control escape") << "a\\cJb" << "a\nb" << QStringList{"a\nb"};
        // \c followed by anything but a letter stays a literal backslash and c.
        QTest::newRow("control escape without letter") << "\\c1" << "\\c1" << QStringList{"\\c1"};
        QTest::newRow("nul escape") << "a\\0" << QString("a") + QChar(0) << QStringList{QString("a") + QChar(0)};
        // With no groups at all, \101 and \1 are octal character codes.
        QTest::newRow("octal without groups") << "\\101\\1" << QString("A") + QChar(1) << QStringList{QString("A") + QChar(1)};
        QTest::newRow("back reference") << "(a)\\1" << "aaa" << QStringList{"aa"};
        // A reference that comes before its group is read as octal, as is \1 here.
        QTest::newRow("reference before its group is octal") << "\\1(a)" << QString(QChar(1)) + "a" << QStringList{QString(QChar(1)) + "a"};
        // With one group, \12 is reference 1 followed by the digit 2.
        QTest::newRow("one digit reference then digit") << "(a)\\12" << "aa2 a\n" << QStringList{"aa2"};
        // \8 and \9 are never octal or references, just the digits.
        QTest::newRow("eight and nine are digits") << "\\8\\9" << "89" << QStringList{"89"};
        // A reference to a group that did not take part matches the empty string.
        QTest::newRow("unset group matches empty") << "(a)|\\1b" << "b" << QStringList{"b"};
        // Inside a class, \b is the backspace character, not a word boundary.
        QTest::newRow("backspace in class") << "[\\b]" << "b\b" << QStringList{"\b"};
        QTest::newRow("word boundary") << "\\bfoo\\b" << "afoo foo." << QStringList{"foo"};
        // A hyphen right after a range, or after a class escape, is a literal hyphen.
        QTest::newRow("range then hyphen") << "[a-c-e]" << "b-ed" << QStringList{"b", "-", "e"};
        QTest::newRow("class escape then hyphen") << "[\\d-z]" << "5-zy" << QStringList{"5", "-", "z"};
        QTest::newRow("escapes in class") << "[\\]\\-\\q]" << "]-qx" << QStringList{"]", "-", "q"};
        // \w, \s and \d stay ASCII: accented letters, the no-break space and non-ASCII digits are
        // not matched.
        QTest::newRow("ascii word") << "\\w+" << QString::fromUtf8("éa_1é") << QStringList{"a_1"};
        QTest::newRow("ascii space") << "\\s" << QString::fromUtf8("a\u00a0b\tc") << QStringList{"\t"};
        QTest::newRow("ascii digit") << "\\d" << QString::fromUtf8("٣7") << QStringList{"7"};
        // A quantifier on a lookahead is accepted.
        QTest::newRow("quantified lookahead") << "(?=x)*a" << "a" << QStringList{"a"};
        QTest::newRow("groups and lookahead") << "(?:ab)+(?=c)(?!d)" << "ababc abd" << QStringList{"abab"};
        // Without Multiline, $ matches only at the very end of the text, not before a final LF,
        // and ^ only at its start.
        QTest::newRow("dollar only at the very end") << "a$" << "a\na" << QStringList{"a"};
        QTest::newRow("dollar not before final LF") << "a$" << "a\n" << QStringList{};
        QTest::newRow("caret only at the start") << "^a" << "a\na" << QStringList{"a"};
        // There is no extended mode, so # and blanks are matched as written.
        QTest::newRow("hash and blanks are plain") << "a #b" << "a #b" << QStringList{"a #b"};
        // \Q and \E do not quote anything; each is just its letter, inside a class too.
        QTest::newRow("star verb text is refused") << "\\(\\*UTF\\)" << "(*UTF)" << QStringList{"(*UTF)"};
        QTest::newRow("quote escape is the letter") << "\\Qa\\E" << "QaE a" << QStringList{"QaE"};
        QTest::newRow("end quote escape alone") << "a\\E" << "aE" << QStringList{"aE"};
        QTest::newRow("quote escapes in class") << "[\\Q\\E]+" << "xQEqe" << QStringList{"QEqe"};
        QTest::newRow("quoted text stays a pattern") << "\\Q.\\E" << "QxE" << QStringList{"QxE"};
        // A common link pattern: the lazy group stops at the first closing quote.
        QTest::newRow("link pattern") << "href[\\s]?=[\\s\\\"\\']+(.*?)[\\\"\\']" << "<A HREF =\"x.html\">"
                                       << QStringList{"HREF =\"x.html\""};
    }
    void acceptedSyntax()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(QStringList, matches);
        RegExp re(pattern);
        re.Global = true;
        re.IgnoreCase = true;
        QVERIFY2(re.IsValid(), qPrintable(pattern));
        QCOMPARE(values(re.Execute(text)), matches);
        QCOMPARE(re.status(), RegExp::Status::Ok);
        // Test must agree with whether Execute found anything.
        QCOMPARE(re.Test(text), !matches.isEmpty());
    }

    void rejectedSyntax_data()
    {
        QTest::addColumn<QString>("pattern");
        // Refused: stacked or possessive quantifiers, lookbehind, named groups, inline options,
        // atomic groups, comments, branch reset, verbs, recursion, conditionals, callouts,
        // unbalanced brackets, a trailing backslash, a quantifier with nothing to repeat or on an
        // anchor, a reversed or too large count, lone surrogate escapes and a reversed range.
        for (const char *p : {"C++", "a*+", "a**", "a{2}{3}", "a???", "(?<=a)b", "(?<!a)b", "(?<n>a)", "(?P<n>a)",
                              "(?'n'a)", "(?i)a", "(?i:a)", "(?>a)", "(?#c)", "(?|a)", "(*UTF)a",
                              "(*)", "(?R)", "(?1)", "(?(1)a)", "(?C1)", "(a", "a)", "[a", "[a-", "a\\", "*a", "a|*b",
                              "(?:+)", "^*", "$+", "\\b+", "x{3,1}", "a{70000}", "\\uD800", "\\uDC00a", "[\\uD800]",
                              "[z-a]"})
            QTest::newRow(p) << QString::fromLatin1(p);
        // A lone surrogate written directly into the pattern is refused too.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800));
    }
    void rejectedSyntax()
    {
        QFETCH(QString, pattern);
        RegExp re(pattern);
        re.Global = true;
        QVERIFY(!re.IsValid());
        QCOMPARE(re.status(), RegExp::Status::InvalidPattern);
        // Each call on an invalid pattern keeps InvalidPattern as its status, finds nothing, and
        // Replace gives its text back unchanged.
        QVERIFY(!re.Test(QStringLiteral("aaa a C++ b")));
        QCOMPARE(re.status(), RegExp::Status::InvalidPattern);
        QVERIFY(re.Execute(QStringLiteral("aaa")).isEmpty());
        QCOMPARE(re.Replace(QStringLiteral("aaa a"), QStringLiteral("x")), QStringLiteral("aaa a"));
    }

    void ignoreCase_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        // Case folding covers accented and Greek letters, class ranges, and back references.
        QTest::newRow("ascii") << "hello" << "HeLLo";
        QTest::newRow("accented") << QString::fromUtf8("été") << QString::fromUtf8("ÉTÉ");
        QTest::newRow("accented upper pattern") << QString::fromUtf8("É") << QString::fromUtf8("é");
        QTest::newRow("class") << "[a-z]+@" << "ABC@";
        QTest::newRow("accented class") << QString::fromUtf8("[à-ÿ]") << QString::fromUtf8("É");
        QTest::newRow("back reference") << "(a)\\1" << "aA";
        QTest::newRow("greek") << QString::fromUtf8("σ") << QString::fromUtf8("Σ");
    }
    void ignoreCase()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        RegExp re(pattern);
        // The same object is tested with the flag off, then on, then off again.
        QVERIFY(!re.Test(text));
        re.IgnoreCase = true;
        QVERIFY(re.Test(text));
        // The cache keeps the two settings apart.
        re.IgnoreCase = false;
        QVERIFY(!re.Test(text));
    }

    void multiline_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("single");
        QTest::addColumn<QStringList>("multi");
        // With Multiline, ^ also matches after LF or CR, and $ also matches before LF or CRLF.
        QTest::newRow("caret after LF") << "^b" << "b\nb" << QStringList{"b"} << QStringList{"b", "b"};
        QTest::newRow("caret after CR") << "^b" << "a\rb" << QStringList{} << QStringList{"b"};
        QTest::newRow("dollar before LF") << "a$" << "a\na" << QStringList{"a"} << QStringList{"a", "a"};
        QTest::newRow("dollar before CR LF") << "a$" << "a\r\nb" << QStringList{} << QStringList{"a"};
        // Between the two LFs lies an empty line, so there is one empty match in multiline mode
        // and none without it.
        QTest::newRow("empty lines") << "^$" << "a\n\nb" << QStringList{} << QStringList{""};
    }
    void multiline()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(QStringList, single);
        QFETCH(QStringList, multi);
        QCOMPARE(allMatches(pattern, text, false, false), single);
        QCOMPARE(allMatches(pattern, text, false, true), multi);
    }

    void globalLoop_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("replaced");
        QTest::addColumn<QList<qsizetype>>("starts");
        // x* matches empty at every position, including the end: starts 0 to 3 for three
        // characters.
        QTest::newRow("empty everywhere") << "x*" << "abc" << "-a-b-c-" << QList<qsizetype>{0, 1, 2, 3};
        // At 1, b* takes "b", and an empty match still follows at 2, just after it: -, a, - for b,
        // - at 2, c, - at the end.
        QTest::newRow("empty after a match") << "b*" << "abc" << "-a--c-" << QList<qsizetype>{0, 1, 2, 3};
        QTest::newRow("empty text") << "x*" << "" << "-" << QList<qsizetype>{0};
        QTest::newRow("no match") << "x" << "abc" << "abc" << QList<qsizetype>{};
        QTest::newRow("adjacent") << "a" << "aab" << "--b" << QList<qsizetype>{0, 1};
        // After the empty match at 0 the loop steps over the whole surrogate pair, so 1, the
        // middle of the pair, is never a start.
        QTest::newRow("whole character after empty match")
            << "x*" << QString::fromUtf8("😀a") << QString::fromUtf8("-😀-a-") << QList<qsizetype>{0, 2, 3};
        // \b matches at both ends of each word: 0, 2, 3 and 5.
        QTest::newRow("boundaries") << "\\b" << "ab cd" << "-ab- -cd-" << QList<qsizetype>{0, 2, 3, 5};
    }
    void globalLoop()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(QString, replaced);
        QFETCH(QList<qsizetype>, starts);
        RegExp re(pattern);
        re.Global = true;
        QCOMPARE(re.Replace(text, QStringLiteral("-")), replaced);
        QList<qsizetype> found;
        for (const RegExp::Match &m : re.Execute(text)) {
            found << m.FirstIndex;
            // Each match's Value must be exactly the slice of text given by FirstIndex and Length.
            QCOMPARE(m.Value, text.mid(m.FirstIndex, m.Length));
        }
        QCOMPARE(found, starts);
    }

    void firstMatchOnlyWithoutGlobal()
    {
        // Without Global, Replace changes only the first "a" and Execute lists only that match, at
        // index 1.
        RegExp re(QStringLiteral("a"));
        QCOMPARE(re.Replace(QStringLiteral("banana"), QStringLiteral("o")), QStringLiteral("bonana"));
        QCOMPARE(values(re.Execute(QStringLiteral("banana"))), QStringList{"a"});
        QCOMPARE(re.Execute(QStringLiteral("banana")).first().FirstIndex, 1);
    }

    void replacement_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("result");
        // Text "xaby" throughout.
        QTest::newRow("group") << "(a)(b)" << "$1" << "xay";
        QTest::newRow("groups swapped") << "(a)(b)" << "$2$1" << "xbay";
        QTest::newRow("missing group is literal") << "(a)(b)" << "$3" << "x$3y";
        QTest::newRow("dollar zero is literal") << "(a)(b)" << "$0" << "x$0y";
        // $10 uses two digits only if group 10 exists; here it is $1 followed by the digit 0.
        QTest::newRow("two digits only when the group exists") << "(a)(b)" << "$10" << "xa0y";
        // A leading zero is allowed, so $01 and $02 are groups 1 and 2.
        QTest::newRow("leading zero") << "(a)(b)" << "$01$02" << "xaby";
        // $0 and $00 are no groups and stay literal.
        QTest::newRow("double zero is literal") << "(a)(b)" << "$00" << "x$00y";
        QTest::newRow("whole match") << "(a)(b)" << "[$&]" << "x[ab]y";
        // $` is the text before the match ("x") and $' the text after it ("y").
        QTest::newRow("before") << "(a)(b)" << "$`" << "xxy";
        QTest::newRow("after") << "(a)(b)" << "$'" << "xyy";
        // $$ gives one dollar, so the 1 after it is plain text.
        QTest::newRow("dollar") << "(a)(b)" << "$$1" << "x$1y";
        QTest::newRow("lone dollar") << "(a)(b)" << "$" << "x$y";
        QTest::newRow("dollar letter") << "(a)(b)" << "$x" << "x$xy";
        // Backslashes in a replacement have no meaning.
        QTest::newRow("backslash is plain") << "(a)(b)" << "\\1\\n" << "x\\1\\ny";
        QTest::newRow("no groups") << "ab" << "$1" << "x$1y";
        // An optional group that did not match inserts nothing.
        QTest::newRow("unmatched group is empty") << "(a)(c)?b" << "[$2]" << "x[]y";
        // With twelve groups, $12 and $11 take two digits.
        QTest::newRow("twelve groups") << "(a)()()()()()()()()()()(b)" << "$12$11$1" << "xbay";
    }
    void replacement()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, result);
        RegExp re(pattern);
        re.Global = true;
        QCOMPARE(re.Replace(QStringLiteral("xaby"), replacement), result);
    }

    void replacementRefersToEachMatch()
    {
        RegExp re(QStringLiteral("(\\w)(\\d)"));
        re.Global = true;
        // $` and $' refer to the whole text around each match in turn: for "a1", before is empty
        // and after is " b2 c".
        QCOMPARE(re.Replace(QStringLiteral("a1 b2 c"), QStringLiteral("$2$1<$`|$'>")),
                 QStringLiteral("1a<| b2 c> 2b<a1 | c> c"));
    }

    // A replace with empty text gives the text without the matches that
    // Execute lists, for patterns that match empty text too (which a replace
    // with empty text leaves as they were).
    void replacingWithEmptyTextRemovesTheMatches()
    {
        // Every pattern here can match the empty string, some of them only at anchors or
        // lookaheads.
        const QStringList patterns = {"[\"']?", "a*", "a??b?", "(|a)", "a*?", "\\b", "(?=a)", "x|", "|x",
                                      "(a|)b?", "^", "$", "a{0,2}", "[ab]*", "b*$", "(?:a|\\s)*?x?", "a?(?=b)",
                                      "\\B.?"};
        const QStringList tokens = {"a", "b", "x", "\"", "'", " ", "\n", "\r", "ab", QString::fromUtf8("😀")};
        // A fixed seed makes the random texts, patterns and flags the same on every run.
        QRandomGenerator random(31);
        for (int round = 0; round < 6000; ++round) {
            QString text;
            const int count = random.bounded(0, 200);
            for (int k = 0; k < count; ++k)
                text += tokens.at(random.bounded(qsizetype(tokens.size())));
            RegExp re(patterns.at(random.bounded(qsizetype(patterns.size()))));
            re.Global = true;
            re.IgnoreCase = random.bounded(2) == 1;
            re.Multiline = random.bounded(2) == 1;
            QString expected;
            qsizetype copied = 0;
            // Expected is the text with each listed match cut out, in order.
            for (const RegExp::Match &m : re.Execute(text)) {
                expected += text.mid(copied, m.FirstIndex - copied);
                copied = m.FirstIndex + m.Length;
            }
            expected += text.mid(copied);
            QCOMPARE(re.status(), RegExp::Status::Ok);
            const QString removed = re.Replace(text, QString());
            QCOMPARE(re.status(), RegExp::Status::Ok);
            // On failure, report the pattern, the text and both results.
            if (removed != expected)
                QFAIL(qPrintable(QStringLiteral("\"%1\" on \"%2\": \"%3\", not \"%4\"")
                                     .arg(re.Pattern, text, removed, expected)));
        }
    }

    void limitsFailInsteadOfHanging_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        // A run of a followed by b makes $ fail after every way of splitting the run, so these
        // patterns backtrack without end.
        const QString runOfA = QString(5000, QLatin1Char('a')) + QLatin1Char('b');
        QTest::newRow("nested plus") << "(a+)+$" << runOfA;
        QTest::newRow("alternation") << "(a|aa)+$" << runOfA;
        QTest::newRow("nested star before a letter") << "(a*)*b$" << runOfA + "c";
        QTest::newRow("repeated back reference") << "((a)\\2?)+$" << runOfA;
    }
    void limitsFailInsteadOfHanging()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        RegExp re(pattern);
        re.Global = true;
        // Each call stops at the budget and reports LimitReached rather than hanging or returning
        // a partial result.
        QVERIFY(!re.Test(text));
        QCOMPARE(re.status(), RegExp::Status::LimitReached);
        QVERIFY(re.Execute(text).isEmpty());
        QCOMPARE(re.status(), RegExp::Status::LimitReached);
        const QString withMatch = QStringLiteral("aa$") + text;
        // Even with extra text in front, Replace returns its input unchanged once the budget is
        // hit.
        QCOMPARE(re.Replace(withMatch, QStringLiteral("-")), withMatch);
        QCOMPARE(re.status(), RegExp::Status::LimitReached);
    }

    // One budget holds for a whole call, however many places and matches it
    // tries: these cost each place little but try very many places, and fail.
    void callBudgetFailsRunaways_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found"); // Test stops at a first match, which may come early
        // 5000 runs of 20 a, each ended by b: every place is cheap, but the places are very many.
        QString runs;
        for (int i = 0; i < 5000; ++i)
            runs += QString(20, QLatin1Char('a')) + QLatin1Char('b');
        const QString letters(200'000, QLatin1Char('a'));
        QTest::newRow("nested plus over many short runs") << "(a+)+$" << runs << false;
        QTest::newRow("alternation over many short runs") << "(a|aa)+$" << runs << false;
        // Test finds the match at the first place, and the lookahead reaches the b at the end;
        // Execute has to try every place, each reading on to the end, and runs out.
        QTest::newRow("lookahead scanning on from every letter") << "a(?=a*b)" << letters + "b" << true;
        QTest::newRow("lookahead that never succeeds") << "a(?=a*b)" << letters << false;
        QTest::newRow("run stepped over from every letter") << "(?:a|b)*c" << letters + " c" << false;
        // Work the engine's step count does not see, counted all the same: a
        // class run read to its end from every place, a counted repeat read
        // again at every step, and a back reference compared again at every
        // step.
        QTest::newRow("class run read to its end from every place") << "(?:[a-z])+@" << letters + " xy@z" << false;
        QTest::newRow("counted repeat read again at every step") << "(?:a{1000}b|a)+$" << letters << false;
        QTest::newRow("back reference compared again at every step") << "(a*)\\1c" << letters + "bc" << false;
    }
    void callBudgetFailsRunaways()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, found);
        RegExp re(pattern);
        re.Global = true;
        QCOMPARE(re.Test(text), found);
        // Test succeeds only where a match comes early; every other row here reaches the limit.
        QCOMPARE(re.status(), found ? RegExp::Status::Ok : RegExp::Status::LimitReached);
        // Execute gives nothing on a runaway, not the matches found before the budget ran out.
        QVERIFY(re.Execute(text).isEmpty());
        QCOMPARE(re.status(), RegExp::Status::LimitReached);
        QCOMPARE(re.Replace(text, QStringLiteral("-")), text);
        QCOMPARE(re.status(), RegExp::Status::LimitReached);
    }

    // Ordinary patterns over long texts stay well within the budget, also
    // with many matches, and where one place needs many steps.
    void callBudgetLeavesOrdinaryWork_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<QString>("last");

        // The page grows by whole sentences, each holding one address and 18 words once \w+ splits
        // the address at its dots, at sign and hyphen.
        const QString sentence = QStringLiteral("Fresh bread and cakes every day; call 555-0123 or write to "
                                                "Info.Desk@bakery-example.com today! ");
        QString page;
        while (page.size() < 4 * 1024 * 1024)
            page += sentence;
        // The page ends on a sentence boundary, so this division is the exact number of sentences.
        const qsizetype sentences = page.size() / sentence.size();
        QTest::newRow("e-mail pattern over a 4 MiB page")
            << "[A-Z0-9._%-]+@[A-Z0-9._%-]+\\.[A-Z]{2,6}" << page << sentences << "Info.Desk@bakery-example.com";
        QTest::newRow("every word of a 4 MiB page") << "\\w+" << page << sentences * 18 << "today";

        QString links;
        // 100,000 links, one match each, with the last match the highest page number.
        for (int i = 0; i < 100'000; ++i)
            links += QStringLiteral("<a href=\"/page/%1.html\">%1</a>\n").arg(i);
        QTest::newRow("link pattern over 100,000 links")
            << "href[\\s]?=[\\s\\\"\\']+(.*?)[\\\"\\']" << links << qsizetype(100'000)
            << "href=\"/page/99999.html\"";

        // A greedy run over a long line steps back once per character: the
        // second place needs two million steps, far more than its window's share.
        QString line = QStringLiteral("<t>1</t>\n<t>2</t>");
        // Two million z after the second tag make .* read to the end and step back over every one
        // of them.
        line += QString(2'000'000, QLatin1Char('z'));
        QTest::newRow("one heavy place after others") << "<t>(.*)</t>" << line << qsizetype(2) << "<t>2</t>";
        // A one-line page may hold a few places that read to its end: here
        // three opening tags that nothing closes, after the title.
        QString unclosed = QStringLiteral("<t>1</t>");
        for (int i = 0; i < 3; ++i)
            unclosed += QStringLiteral("<t>") + QString(1'000'000, QLatin1Char('z'));
        // Only the title closes; the three open tags each read to the end of the line and find
        // nothing.
        QTest::newRow("three places that read to the end") << "<t>(.*)</t>" << unclosed << qsizetype(1) << "<t>1</t>";
        QString far = QString(5000, QLatin1Char('-')) + QStringLiteral("<t>3</t>");
        far += QString(2'000'000, QLatin1Char('z'));
        // The heavy place lies 5000 characters in, deep within the window it is counted in.
        QTest::newRow("one heavy place deep in a wide window") << "<t>(.*)</t>" << far << qsizetype(1) << "<t>3</t>";

        // The emoji followed by x comes only at the very end, so the match depends on surrogate
        // pairs not being split where the text is cut into windows.
        QString pairs;
        for (int i = 0; i < 50'000; ++i)
            pairs += QString::fromUtf8("😀");
        pairs += QString::fromUtf8("😀x");
        QTest::newRow("windows between the halves of pairs")
            << QString::fromUtf8("😀(?:x|y)") << pairs << qsizetype(1) << QString::fromUtf8("😀x");

        // A required letter is looked for in both cases, and where case
        // folding has more forms ("k" and the Kelvin sign) PCRE2 decides.
        QTest::newRow("required letter in the other case") << "x+Q" << "xxq xQ" << qsizetype(2) << "xQ";
        QTest::newRow("required letter with a third form")
            << "x+k" << QStringLiteral("xK x") + QChar(0x212A) << qsizetype(2) << QStringLiteral("x") + QChar(0x212A);
        const QString deseretLower = QStringLiteral("xx") + QString::fromUcs4(U"\U00010428");
        QTest::newRow("required letter outside the BMP")
            << QStringLiteral("x+") + QString::fromUcs4(U"\U00010400") << deseretLower << qsizetype(1) << deseretLower;
        // No y appears anywhere, so the call ends quickly as an ordinary no-match with status Ok,
        // not LimitReached.
        QTest::newRow("required letter absent: a plain no-match")
            << "x.*y" << QString(4 * 1024 * 1024, QLatin1Char('x')) << qsizetype(0) << QString();
    }
    void callBudgetLeavesOrdinaryWork()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(qsizetype, count);
        QFETCH(QString, last);
        RegExp re(pattern);
        re.Global = true;
        re.IgnoreCase = true;
        // Case is ignored for all these rows, which the e-mail pattern's upper-case classes need.
        const RegExp::MatchCollection matches = re.Execute(text);
        QCOMPARE(re.status(), RegExp::Status::Ok);
        QCOMPARE(matches.size(), count);
        if (count > 0) {
            // The last match is checked both as a Value and as its slice of the text.
            QCOMPARE(matches.constLast().Value, last);
            QCOMPARE(text.mid(matches.constLast().FirstIndex, matches.constLast().Length), last);
        }
    }

    // Ordinary patterns, the kind people write to pick tags, addresses, keys
    // and lines out of pages, give what the engine itself finds without a
    // budget, on every shape of page (long lines, long words, hex runs,
    // inline pictures, whole pages on one line).
    void ordinaryPatternsGiveTheEnginesResult_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("multiline");
        // Adds one row: a pattern, and whether it runs with Multiline on.
        const auto row = [](const char *name, const QString &pattern, bool multiline = false) {
            QTest::newRow(name) << pattern << multiline;
        };
        row("tags", "<[^>]+>");
        row("links with their address", "<a\\s+[^>]*href\\s*=\\s*[\"']([^\"']*)[\"']");
        row("link box pattern", "href[\\s]?=[\\s\\\"\\']+(.*?)[\\\"\\']");
        row("e-mail addresses", "[A-Z0-9._%-]+@[A-Z0-9._%-]+\\.[A-Z]{2,6}");
        row("title", "<title>(.*)</title>");
        row("meta description", "<meta +name *=[\"']?description[\"']? *content=[\"']?([^<>\"]+)[\"']?");
        row("SHA-1", "[0-9a-f]{40}");
        row("long tokens", "[a-z0-9]{33,}");
        row("SHA-256 after its name", "sha256:[0-9a-f]{64}\\b");
        row("telephone numbers", "\\d{3}-\\d{4}");
        row("long paragraph openings", "(?=.{300})<p");
        row("places with 257 characters ahead", "(?=.{257}).");
        row("words before an at sign", "\\w+(?=@)");
        row("addresses by their characters", "[a-z0-9._%-]{2,}@[a-z0-9.-]+");
        row("sizes in pixels", "\\d+px");
        row("text up to a quote", "[^\"]*\"");
        row("elements closed by their own tag", "<(\\w+)[^>]*>[^<]*</\\1>");
        row("quoted text", "([\"'])(?:(?!\\1).)*\\1");
        row("doubled words", "\\b(\\w+)\\s+\\1\\b");
        row("long lines", ".{200,}");
        row("whole lines", "^.*$", true);
        row("base64 runs", "[A-Za-z0-9+/]{76}");
        row("web addresses", "https?://[^\\s\"'<>]+");
        row("common words", "(?:the|and|for|with|from|shop|bread|cakes|order|every|week)\\b");
        row("blank runs", "\\s{2,}");
        row("twenty words", "(?:[a-z]+\\s+){20}");
        row("entities", "&[a-z]+;|&#\\d+;");
        row("hex colours", "#[0-9a-f]{6}\\b");
    }
    void ordinaryPatternsGiveTheEnginesResult()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, multiline);
        for (const GeneratedPages::Shape &shape : GeneratedPages::shapes()) {
            for (const qsizetype size : {qsizetype(20'000), qsizetype(300'000)}) {
                // Each shape at each size, seeded by the size, so every page is the same on every
                // run.
                const QString page = shape.make(size, quint32(size));
                // The reference result of the engine on its own, with no budget, against which
                // RegExp is checked.
                const EngineReference::Result engine = EngineReference::Execute(pattern, page, true, true, multiline);
                QVERIFY(engine.valid);
                RegExp re(pattern);
                re.Global = true;
                re.IgnoreCase = true;
                re.Multiline = multiline;
                const QString where = QStringLiteral("%1, %2 characters").arg(QLatin1String(shape.name)).arg(page.size());
                const RegExp::MatchCollection matches = re.Execute(page);
                QVERIFY2(re.status() == RegExp::Status::Ok, qPrintable(where));
                QVERIFY2(matches.size() == engine.matches.size(),
                         qPrintable(where + QStringLiteral(": %1 matches, the engine %2").arg(matches.size()).arg(engine.matches.size())));
                // Matches must agree one by one, on where they start and what they hold.
                for (qsizetype k = 0; k < matches.size(); ++k) {
                    QVERIFY2(matches.at(k).FirstIndex == engine.matches.at(k).FirstIndex
                                 && matches.at(k).Value == engine.matches.at(k).Value,
                             qPrintable(where + QStringLiteral(": match %1").arg(k)));
                }
                QCOMPARE(re.Test(page), !engine.matches.isEmpty());
                // Replace with [$&] must bracket exactly the reference matches.
                QVERIFY2(re.Replace(page, QStringLiteral("[$&]")) == EngineReference::Bracketed(page, engine.matches),
                         qPrintable(where));
                QCOMPARE(re.status(), RegExp::Status::Ok);
            }
        }
    }

    // The budget counts work, never time: a call whose thread the system
    // stalls again and again (as a busy machine does) gives what it gives on
    // an idle one, for a heavy but sane call and for a runaway alike.
    void stalledCallsGiveTheSameResult_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QString links;
        // About 60,000 characters of links, each labelled with the page's length so far.
        while (links.size() < 60'000)
            links += QStringLiteral("<a href=\"/page/%1.html\">Page</a> ").arg(links.size());
        QTest::newRow("links of a page") << "href[\\s]?=[\\s\\\"\\']+(.*?)[\\\"\\']" << links;
        QTest::newRow("title over a long line")
            << "<t>(.*)</t>" << QStringLiteral("<t>1</t>") + QString(60'000, QLatin1Char('z'));
        QString runs;
        for (int i = 0; i < 200; ++i)
            runs += QString(20, QLatin1Char('a')) + QLatin1Char('b');
        // 200 short runs of a make the runaway row, which hits the limit whether stalled or not.
        QTest::newRow("runaway") << "(a+)+$" << runs;
    }
    void stalledCallsGiveTheSameResult()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        RegExp re(pattern);
        re.Global = true;
        // The result and status on an unstalled thread are the baseline every stalled call must
        // equal.
        const QStringList idle = values(re.Execute(text));
        const RegExp::Status idleStatus = re.status();

        // Another thread stalls the matching one 20 ms at a time, a few
        // milliseconds apart, until the calls have been stalled 20 times. The
        // calls are made on a thread of their own, where they run as made
        // (on the window's thread a long call runs on a worker).
        static std::atomic<int> stalls;
        // Static, because the signal handler is a lambda with no captures (it becomes a plain
        // function pointer) and can reach only static state.
        stalls = 0;
        struct sigaction stall {};
        // Runs on the matching thread: it sleeps 20 ms there, then counts one stall.
        stall.sa_handler = [](int) {
            const timespec pause{0, 20'000'000};
            nanosleep(&pause, nullptr);
            ++stalls;
        };
        sigemptyset(&stall.sa_mask);
        struct sigaction previous {};
        // The previous handler is kept so that it can be restored afterwards.
        QVERIFY(sigaction(SIGUSR1, &stall, &previous) == 0);
        int calls = 0;
        int differing = 0;
        // The matcher repeats the call until 20 stalls have landed, counting each result or status
        // that differs from the baseline.
        std::thread matcher([&] {
            RegExp own(pattern);
            own.Global = true;
            while (stalls < 20) {
                const QStringList stalled = values(own.Execute(text));
                if (stalled != idle || own.status() != idleStatus)
                    ++differing;
                ++calls;
            }
        });
        std::atomic<bool> running{true};
        // Sends one signal to the matching thread, waits until the handler has counted it, then
        // leaves a 3 ms gap before the next.
        std::thread staller([&, matching = matcher.native_handle()] {
            const timespec gap{0, 3'000'000};
            while (running) {
                const int before = stalls;
                pthread_kill(matching, SIGUSR1);
                while (running && stalls == before)
                    nanosleep(&gap, nullptr);
                nanosleep(&gap, nullptr);
            }
        });
        // The matcher ends first, then the staller is told to stop, and the old handler comes back
        // only after both threads are done.
        matcher.join();
        running = false;
        staller.join();
        sigaction(SIGUSR1, &previous, nullptr);
        QCOMPARE(differing, 0);
        // At least one call must have run, or the comparison proves nothing.
        QVERIFY(calls > 0);
    }

    // A long call of the window's thread runs while the thread processes its
    // events, and gives what the same call gives where events do not run.
    void longCallsLetEventsRun()
    {
        const QString page = GeneratedPages::oneLine(1024 * 1024, 5);
        RegExp re(QStringLiteral("(?=.{300})<p[^>]*>|[a-z0-9]{33,}"));
        re.Global = true;
        re.IgnoreCase = true;
        RegExp::MatchCollection elsewhere;
        // The reference result comes from a plain thread, where the call just runs.
        std::thread([&] { elsewhere = re.Execute(page); }).join();
        QCOMPARE(re.status(), RegExp::Status::Ok);

        int ticks = 0;
        int seenWhileRunning = 0;
        QTimer timer;
        // Each tick records how many calls are running elsewhere; a tick at all shows that events
        // ran during the call.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            seenWhileRunning = std::max(seenWhileRunning, PatternWorker::CallsElsewhere());
        });
        timer.start(1);
        const RegExp::MatchCollection here = re.Execute(page);
        timer.stop();
        QCOMPARE(re.status(), RegExp::Status::Ok);
        QVERIFY(ticks > 0);
        // Exactly one call was running on a worker while this thread handled its events.
        QCOMPARE(seenWhileRunning, 1);
        QCOMPARE(values(here), values(elsewhere));
        QVERIFY(!here.isEmpty());
    }

    // A stop ends a long call when its condition comes true while the call
    // runs, and every later call under it at once; a call that starts when
    // the condition already holds runs to its end.
    void stopsEndLongCalls()
    {
        // Long words, then the "@" that the slow pattern below looks for from
        // every place of every word.
        const QString page = GeneratedPages::longWords(2 * 1024 * 1024, 9) + QLatin1Char('@');
        RegExp quick(QStringLiteral("every|week"));
        quick.Global = true;
        {
            bool paused = false;
            // While this object lives, a long call whose condition turns true ends with Stopped.
            PatternStop stop([&paused] { return paused; });
            // The pause comes while a call runs on a worker.
            QTimer pause;
            QObject::connect(&pause, &QTimer::timeout, [&paused] {
                // The pause is set only once a call is running on a worker, so the condition turns
                // true during the call, not before it.
                if (PatternWorker::CallsElsewhere() > 0)
                    paused = true;
            });
            pause.start(5);
            RegExp slow(QStringLiteral("(?:[a-z0-9])+@"));
            slow.Global = true;
            QVERIFY(slow.Execute(page).isEmpty());
            QCOMPARE(slow.status(), RegExp::Status::Stopped);
            QVERIFY(paused);
            // ended() reports that this stop did end a call.
            QVERIFY(stop.ended());
            // With the condition still true, a later long call under the same stop ends at once.
            QVERIFY(quick.Execute(page).isEmpty());
            QCOMPARE(quick.status(), RegExp::Status::Stopped);
            // Short calls run as they are made.
            QCOMPARE(quick.Execute(QStringLiteral("every day")).size(), 1);
        }
        // The condition holds from the start, so the call runs to its end and the stop does not
        // report an end.
        PatternStop already([] { return true; });
        QVERIFY(!quick.Execute(page).isEmpty());
        QCOMPARE(quick.status(), RegExp::Status::Ok);
        QVERIFY(!already.ended());
    }

    void manyPatternsKeepTheirOwnSettings()
    {
        // More patterns than a small cache would hold, each in two settings.
        for (int round = 0; round < 2; ++round) {
            // 300 patterns, each tested in both settings, and two rounds so that the second
            // revisits patterns a small cache would have dropped.
            for (int i = 0; i < 300; ++i) {
                RegExp re(QStringLiteral("^item%1$").arg(i));
                QVERIFY(re.Test(QStringLiteral("item%1").arg(i)));
                QVERIFY(!re.Test(QStringLiteral("ITEM%1").arg(i)));
                re.IgnoreCase = true;
                QVERIFY(re.Test(QStringLiteral("ITEM%1").arg(i)));
                // The anchors keep each pattern from matching the next item's name.
                QVERIFY(!re.Test(QStringLiteral("item%1").arg(i + 1)));
            }
        }
    }

    void longTextsStayWithinLimits()
    {
        // A greedy run over a long line steps back once per character; that is
        // ordinary work, not a runaway match.
        const QString text = QStringLiteral("<title>T</title>") + QString(12'000'000, QLatin1Char('x'));
        RegExp re(QStringLiteral("<title>(.*)</title>"));
        re.Global = true;
        re.IgnoreCase = true;
        QCOMPARE(values(re.Execute(text)), QStringList{"<title>T</title>"});
        QCOMPARE(re.status(), RegExp::Status::Ok);
    }

    void loneSurrogatesInText()
    {
        // Lone surrogates: dot matches each one as one code unit.
        const QString text = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00);
        RegExp re(QStringLiteral("a.b."));
        re.Global = true;
        const RegExp::MatchCollection matches = re.Execute(text);
        QCOMPARE(matches.size(), 1);
        QCOMPARE(matches.first().Value, text); // the text's own code units
        QCOMPARE(re.status(), RegExp::Status::Ok);
        RegExp letters(QStringLiteral("[ab]"));
        letters.Global = true;
        // The replacement doubles the letters and copies the lone surrogates unchanged.
        QCOMPARE(letters.Replace(text, QStringLiteral("$&$&")),
                 QStringLiteral("aa") + QChar(0xD800) + QStringLiteral("bb") + QChar(0xDC00));
        // Far into a longer text, where the quick check reads several units at once.
        const QString longer = QString(37, QLatin1Char('a')) + QChar(0xDC00) + QString(37, QLatin1Char('b'));
        RegExp around(QStringLiteral("a.b"));
        // The match is the last a, the lone surrogate and the first b, starting at 36.
        QCOMPARE(values(around.Execute(longer)), QStringList{longer.mid(36, 3)});
        RegExp empty(QStringLiteral("x*"));
        empty.Global = true;
        // Lone surrogates are stepped over one unit at a time, so x* matches empty at all five
        // positions, 0 to 4.
        QCOMPARE(empty.Execute(text).size(), 5);
    }
};

QV_TEST_CLASS(TestRegExp)
#include "test_regexp.moc"
