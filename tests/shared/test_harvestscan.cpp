/*
 * Tests the hand-written scanners in HarvestScan (EmailAddresses, LastEmailAddress and Links)
 * against fixed cases and against the patterns they follow. Fixed rows give the expected values,
 * and valuesInPlace also checks that each match sits where its index says. Random rows join tokens
 * into texts, then compare each scanner's matches with those of RegExp running EmailPattern or
 * LinkPattern with Global, IgnoreCase and Multiline. Seeds are fixed, and a mismatch fails with
 * the text and both match lists shown.
 */
#include "TestRegistry.h"

#include "platform/RegExp.h"
#include "shared/HarvestScan.h"
#include "shared/Regex.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// What the pattern object finds, as the crawler runs the pattern.
RegExp::MatchCollection engineMatches(const QString &pattern, const QString &text, RegExp::Status &status)
{
    RegExp re(pattern);
    re.Global = true;
    re.IgnoreCase = true;
    re.Multiline = true;
    const RegExp::MatchCollection matches = re.Execute(text);
    // The status is read after Execute, and callers require Ok so that an aborted run is never
    // compared as if it had found nothing.
    status = re.status();
    return matches;
}

// "index:value" of each match, for messages that show where two lists part.
QStringList described(const RegExp::MatchCollection &matches)
{
    QStringList out;
    for (const RegExp::Match &m : matches)
        out << QStringLiteral("%1:%2").arg(m.FirstIndex).arg(m.Value);
    return out;
}

// The value of each match, or a note where it is not the text at its place.
QStringList valuesInPlace(const QString &text, const RegExp::MatchCollection &matches)
{
    QStringList out;
    for (const RegExp::Match &m : matches)
        out << (text.mid(m.FirstIndex, m.Length) == m.Value ? m.Value : QStringLiteral("(not in its place)"));
    return out;
}

// The text with its control and non-ASCII characters shown as escapes.
QString shown(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}

// Random texts made of `tokens`, up to `longest` tokens each; for every text
// the scanner must give the pattern object's matches, index and value alike.
void compareOnRandomTexts(const QString &pattern, RegExp::MatchCollection (*scan)(const QString &),
                          const QStringList &tokens, int texts, int longest, quint32 seed)
{
    QRandomGenerator random(seed);
    for (int round = 0; round < texts; ++round) {
        QString text;
        // bounded's upper bound is exclusive, so a text has 0 to longest tokens.
        const int count = random.bounded(0, longest + 1);
        for (int k = 0; k < count; ++k)
            text += tokens.at(random.bounded(qsizetype(tokens.size())));
        RegExp::Status status = RegExp::Status::Ok;
        const QStringList engine = described(engineMatches(pattern, text, status));
        // A text the pattern object could not run fully would make the comparison meaningless, so
        // its status must be Ok.
        QCOMPARE(status, RegExp::Status::Ok);
        const QStringList scanner = described(scan(text));
        if (scanner != engine)
            QFAIL(qPrintable(QStringLiteral("on \"%1\": scanner %2, pattern %3")
                                 .arg(shown(text), scanner.join(QLatin1Char('|')), engine.join(QLatin1Char('|')))));
    }
}

// U+017F (long s) and U+212A (Kelvin sign) fold to ASCII s and k. The rows expect them to count as
// letters, and é, ı and İ not.
const QString LongS = QString(QChar(0x017F));
const QString Kelvin = QString(QChar(0x212A));
// The two surrogate halves each appear alone, and Pair is both halves together, so random texts
// can split or join them.
const QString HighAlone = QString(QChar(0xD83D));
const QString LowAlone = QString(QChar(0xDE00));
const QString Pair = QString::fromUtf8("😀");

} // namespace

class TestHarvestScan : public QObject {
    Q_OBJECT

private slots:
    void emailAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("in a sentence") << "write to Info.Desk@bakery-example.com today"
                                       << QStringList{"Info.Desk@bakery-example.com"};
        QTest::newRow("several") << "a@b.com, C@D.ORG; x_y%z-1@m.n.io."
                                 << QStringList{"a@b.com", "C@D.ORG", "x_y%z-1@m.n.io"};
        // "%2F%3D" is 6 characters, so this is a 30000-character run.
        const QString picture = QStringLiteral("%2F%3D").repeated(5000);
        QTest::newRow("a percent-encoded run ending in an address")
            << "src=\"data:" + picture + "x@y.com\"" << QStringList{picture + "x@y.com"};
        QTest::newRow("a long run without an address") << "data:" + picture + " end" << QStringList{};
        // At most six letters follow the dot: "abcdefgh" keeps "abcdef".
        QTest::newRow("six letters at most after the dot") << "a@b.abcdefgh" << QStringList{"a@b.abcdef"};
        QTest::newRow("the last dot that two letters follow") << "a@b.c.de.f" << QStringList{"a@b.c.de"};
        QTest::newRow("a digit ends the letters") << "a@b.co1" << QStringList{"a@b.co"};
        QTest::newRow("no dot after the @") << "a@bcd" << QStringList{};
        QTest::newRow("one letter after the dot") << "a@b.c" << QStringList{};
        QTest::newRow("nothing before the @") << "@b.com" << QStringList{};
        // The part before the @ cannot contain an @, so the match starts at b.
        QTest::newRow("two @ in a row of text") << "a@b@c.com" << QStringList{"b@c.com"};
        QTest::newRow("a failed address gives its domain a try")
            << "a@b.c@d.ef" << QStringList{"b.c@d.ef"};
        QTest::newRow("a line break ends a run") << "a\nb@c.com" << QStringList{"b@c.com"};
        QTest::newRow("long s and Kelvin sign are letters")
            << LongS + "@" + Kelvin + "." + LongS + Kelvin << QStringList{LongS + "@" + Kelvin + "." + LongS + Kelvin};
        QTest::newRow("other letters are not")
            << QString::fromUtf8("ı@b.com é@b.com İ@b.com") << QStringList{};
        QTest::newRow("matches follow each other") << "a@b.cdefghij@k.lm" << QStringList{"a@b.cdefgh", "ij@k.lm"};
    }
    void emailAddresses()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, addresses);
        QCOMPARE(valuesInPlace(text, HarvestScan::EmailAddresses(text)), addresses);
        // LastEmailAddress must give the final match, or an empty string when there is none.
        QCOMPARE(HarvestScan::LastEmailAddress(text), addresses.isEmpty() ? QString() : addresses.constLast());
    }

    void links_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("a link") << "<a href=\"/x.html\">x</a>" << QStringList{"href=\"/x.html\""};
        // One blank is allowed before the = and two are not, and the attribute name matches in any
        // case.
        QTest::newRow("blank before =, single quotes") << "<A HREF ='/a b'>" << QStringList{"HREF ='/a b'"};
        QTest::newRow("two blanks before =") << "href  =\"x\"" << QStringList{};
        QTest::newRow("no quote or blank after =") << "href=x\"" << QStringList{};
        QTest::newRow("the quote closes on the next line") << "href=\"/x\n\"" << QStringList{};
        // LF ends a quoted run but CR does not.
        QTest::newRow("the quote closes after a CR") << "href=\"/x\r\"" << QStringList{"href=\"/x\r\""};
        QTest::newRow("empty link, no quote after it") << "<a href=\"\">x</a>" << QStringList{"href=\"\""};
        QTest::newRow("blanks and quotes, then text") << "href= \"'x'" << QStringList{"href= \"'x'"};
        QTest::newRow("the run gives back to its last quote")
            << "href=\" ' \n end" << QStringList{"href=\" '"};
        QTest::newRow("the run keeps its first character") << "href='\nx" << QStringList{};
        // Each search starts where the last match ended, so links may touch.
        QTest::newRow("each link from the end of the last") << "href='a' href=\"b\"href='c'"
                                                         << QStringList{"href='a'", "href=\"b\"", "href='c'"};
        QTest::newRow("a link inside an unclosed one")
            << "href=\"x href='y'" << QStringList{"href=\"x href='"};
        // 20000 links on one line, with no quote after any of them, give nothing.
        QTest::newRow("many links on a line that no quote closes")
            << QStringLiteral("<a href= /p>").repeated(20000) << QStringList{};
        QTest::newRow("many links on a line, each closed by the next")
            << QStringLiteral("<a href=\"/p>").repeated(3) << QStringList{"href=\"/p><a href=\""};
        QTest::newRow("vertical tab and form feed are blanks")
            << QStringLiteral("href\x0B=\x0C'a'") << QStringList{QStringLiteral("href\x0B=\x0C'a'")};
    }
    void links()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, links);
        // valuesInPlace also checks each match's position.
        QCOMPARE(valuesInPlace(text, HarvestScan::Links(text)), links);
    }

    // The scanners against the pattern object, on texts built from characters
    // that the patterns treat each in their own way.
    void emailAddressesAreThePatterns()
    {
        // The tokens mix characters the email pattern treats differently, including the two
        // folding letters, other non-ASCII letters and lone or paired surrogates. The quote and =
        // take part in no address.
        const QStringList tokens = {"a", "B", "z", "7", ".", "%", "-", "_", "@", " ", "\n", "\r", "q", "ab",
                                    "com", ".c", LongS, Kelvin, QString::fromUtf8("é"), QString::fromUtf8("İ"),
                                    QString::fromUtf8("ı"), HighAlone, LowAlone, Pair, "\"", "="};
        compareOnRandomTexts(HarvestScan::EmailPattern, HarvestScan::EmailAddresses, tokens, 40000, 30, 19);
        // Long runs, beyond what one place of the pattern object reads freely.
        const QStringList runs = {"a", "%2F", "7.", "-", "@", "x.com", ".de", " ", "\n"};
        // Up to 300 tokens make runs far longer than the first pass does.
        compareOnRandomTexts(HarvestScan::EmailPattern, HarvestScan::EmailAddresses, runs, 3000, 300, 20);
    }
    void lastEmailAddressIsRegexMatch()
    {
        const QStringList tokens = {"a", "Z", "9", ".", "%", "@", " ", "\n", "ab", "com", LongS, Kelvin};
        QRandomGenerator random(21);
        for (int round = 0; round < 10000; ++round) {
            QString text;
            // bounded(0, 30) gives 0–29 tokens per text.
            const int count = random.bounded(0, 30);
            for (int k = 0; k < count; ++k)
                text += tokens.at(random.bounded(qsizetype(tokens.size())));
            // With no address, both sides must give the same empty result.
            QCOMPARE(HarvestScan::LastEmailAddress(text), RegexMatch(text, HarvestScan::EmailPattern));
        }
    }
    void linksAreThePatterns()
    {
        // The tokens include pieces of href in various cases, every kind of blank and both quote
        // characters.
        const QStringList tokens = {"href", "HREF", "hReF", "hre", "ref", "h", "=", " ", "\t", "\x0B", "\f", "\r",
                                    "\n", "\"", "'", "a", "/", ">", LongS, Kelvin, QString::fromUtf8("é"),
                                    HighAlone, LowAlone, Pair};
        compareOnRandomTexts(HarvestScan::LinkPattern, HarvestScan::Links, tokens, 40000, 30, 22);
        const QStringList runs = {"href=\"", "href='", "a", "b/c", " ", "\n", "\"", "'", "=", "href"};
        // Long runs of opened links with few closing quotes.
        compareOnRandomTexts(HarvestScan::LinkPattern, HarvestScan::Links, runs, 3000, 300, 23);
    }
};

// The .moc include after it is needed because this .cpp file declares the Q_OBJECT class.
QV_TEST_CLASS(TestHarvestScan)
#include "test_harvestscan.moc"
