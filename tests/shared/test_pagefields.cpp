// The page-field steps on their own: maxima read from boxes, title,
// description (with and without writing the plain text back), e-mail and site
// domain. The parse loop's tests run the same steps on pages served over HTTP.
#include "TestRegistry.h"

#include "shared/PageFields.h"

#include <QtTest>

#include <optional>

using namespace PageFields;

namespace {

// The description pattern in three parts: the meta tag up to its content value, a capture that
// stops at angle brackets and double quotes, and an optional closing quote.
const DescriptionPattern kDescription{QStringLiteral("<meta +name *=[\\\"']?description[\\\"']? *content=[\\\"']?"),
                                      QStringLiteral("([^<>\\\"]+)"), QStringLiteral("[\\\"']?")};

// Pairs the box text with the value used when the box is empty.
Maximum box(const QString &text, int whenEmpty)
{
    return Maximum{text, whenEmpty};
}

} // namespace

class TestPageFields : public QObject {
    Q_OBJECT

private slots:
    // With a default of 100, an empty box gives 100. Other text must be a whole number that fits
    // in 32 bits, with exponents and a sign allowed and halves rounded to even. Letters, a lone
    // blank or infinity give no value.
    void wholeNumberFromBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("maximum");
        QTest::newRow("empty gives the default") << "" << true << 100;
        QTest::newRow("whole number") << "50" << true << 50;
        QTest::newRow("blanks around") << "  7  " << true << 7;
        // 2.5 rounds to 2 and 3.5 to 4: halves go to the even neighbour.
        QTest::newRow("half to even, down") << "2.5" << true << 2;
        QTest::newRow("half to even, up") << "3.5" << true << 4;
        QTest::newRow("exponent") << "1e3" << true << 1000;
        QTest::newRow("negative reads") << "-3" << true << -3;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        // 2147483648 is one past the largest int, so it gives no value rather than wrapping.
        QTest::newRow("beyond 32 bits") << "2147483648" << false << 0;
        QTest::newRow("letters") << "abc" << false << 0;
        QTest::newRow("number then letters") << "12px" << false << 0;
        QTest::newRow("blank only") << " " << false << 0;
        QTest::newRow("infinity") << "inf" << false << 0;
    }
    void wholeNumberFromBox()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, maximum);
        const std::optional<int> got = WholeNumberFromBox(text, 100);
        QCOMPARE(got.has_value(), valid);
        if (valid)
            QCOMPARE(*got, maximum);
    }

    void title_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("maximum");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("ok");
        QTest::newRow("plain") << "<html><head><title>Hello World</title></head>" << "100" << "Hello World" << true;
        QTest::newRow("capital tags") << "<HTML><TITLE>Loud Page</TITLE>" << "100" << "Loud Page" << true;
        // The title spans from the first opening tag to the last closing tag, with the markup in
        // between included.
        QTest::newRow("first to last of two titles")
            << "<title>One</title> and <b>more</b> <title>Two</title>" << "100" << "One and  more  Two" << true;
        // Only a bare title tag opens a title; with an attribute nothing is found, yet the field
        // still counts as ok.
        QTest::newRow("opening tag with an attribute") << "<title lang=\"en\">Missed</title>" << "100" << "" << true;
        // The entity &amp; is decoded to &.
        QTest::newRow("markup inside") << "<title>A &amp; <i>B</i></title>" << "100" << "A &  B" << true;
        // Cut to 6 characters, "Hello ", then trimmed to "Hello".
        QTest::newRow("cut, then trimmed") << "<title>Hello World</title>" << "6" << "Hello" << true;
        QTest::newRow("blanks trimmed") << "<title>   Spaced   </title>" << "100" << "Spaced" << true;
        QTest::newRow("maximum 0") << "<title>Hello</title>" << "0" << "" << true;
        // An empty box takes the default of 100 passed to box, so a 150-character title is cut to
        // 100.
        QTest::newRow("empty box gives the default") << "<title>" + QString(150, 'x') + "</title>" << ""
                                                     << QString(100, 'x') << true;
        QTest::newRow("letters in the box") << "<title>Hello</title>" << "many" << "Hello" << false;
        // -1 reads as a number, but a negative maximum marks the field not ok; the title is still
        // returned.
        QTest::newRow("negative maximum") << "<title>Hello</title>" << "-1" << "Hello" << false;
    }
    void title()
    {
        QFETCH(QString, page);
        QFETCH(QString, maximum);
        QFETCH(QString, title);
        QFETCH(bool, ok);
        const Field got = Title(page, box(maximum, 100));
        QCOMPARE(got.ok(), ok);
        QCOMPARE(got.text, title);
    }

    void description_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("maximum");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("ok");
        // Apostrophes are removed from a meta description.
        QTest::newRow("meta, quotes removed")
            << "<meta name=\"description\" content=\"Tools, it's cheap\"><p>Body</p>" << "" << "300"
            << "Tools, its cheap" << true;
        // Unlike text taken from the body, a meta description is neither cut to the maximum nor
        // trimmed.
        QTest::newRow("meta kept whole beyond the maximum, blanks kept")
            << "<meta name='description' content='  A long description  '>" << "" << "5"
            << "  A long description  " << true;
        QTest::newRow("the last meta wins")
            << "<meta name=description content=First><meta name=description content=Second>" << "" << "300"
            << "Second" << true;
        // The pattern needs name before content, so this falls back to the body's plain text, with
        // runs of blanks collapsed.
        QTest::newRow("content before name is not found")
            << "<meta content=\"Hidden\" name=\"description\"><p>Shown  text</p>" << "" << "300"
            << "Shown text" << true;
        QTest::newRow("plain text without the title at its front")
            << "<title>My Page</title><p>My Page   is   great</p>" << "My Page" << "300" << "My Page is great"
            << true;
        // Once the title is found anywhere, as many characters as the title has are cut from the
        // front: "Foo" removes "Wel".
        QTest::newRow("title found elsewhere still cuts the front")
            << "<p>Welcome to Foo</p>" << "Foo" << "300" << "come to Foo" << true;
        // Pattern characters in the title are matched literally.
        QTest::newRow("title is literal text, not a pattern")
            << "<title>C++ (beta)?</title><p>C++ (beta)? rocks</p>" << "C++ (beta)?" << "300" << "C++ (beta)? rocks"
            << true;
        // "hello" matches "HELLO"; five characters are cut and the leading blank is trimmed,
        // leaving "there".
        QTest::newRow("title found without case")
            << "<p>HELLO there</p>" << "hello" << "300" << "there" << true;
        QTest::newRow("title not found") << "<p>Something else</p>" << "Nowhere" << "300" << "Something else" << true;
        // Cut to five characters, "abcd ", then trimmed.
        QTest::newRow("cut to the maximum, then trimmed") << "<p>abcd efgh</p>" << "" << "5" << "abcd" << true;
        QTest::newRow("letters in the box, meta found")
            << "<meta name=\"description\" content=\"Fine\">" << "" << "lots" << "Fine" << true;
        // An invalid box marks the field not ok only when the description comes from the body; a
        // meta description stays ok.
        QTest::newRow("letters in the box, no meta") << "<p>Body</p>" << "" << "lots" << "Body" << false;
        QTest::newRow("negative maximum, no meta") << "<p>Body</p>" << "" << "-2" << "Body" << false;
    }
    void description()
    {
        QFETCH(QString, page);
        QFETCH(QString, title);
        QFETCH(QString, maximum);
        QFETCH(QString, description);
        QFETCH(bool, ok);
        QString text = page;
        // The final true lets Description write the plain text back into text when it falls back
        // on the body.
        const Field got = Description(text, kDescription, title, box(maximum, 300), true);
        QCOMPARE(got.ok(), ok);
        QCOMPARE(got.text, description);
    }

    // The parser goes on with the plain text; the crawler keeps its page text.
    void plainTextWriteBack()
    {
        const QString page = QStringLiteral("<p>Mail <a href=\"mailto:hidden@example.com\">us</a></p>");
        QString parser = page;
        Description(parser, kDescription, QString(), box(QString(), 300), true);
        QVERIFY(!parser.contains(QLatin1Char('<')));
        // The address was only inside markup, so once the text is plain no address is found.
        QCOMPARE(Email(parser, false, QString()), QString());

        QString crawler = page;
        // With false, the text stays as it was even though the body was used.
        Description(crawler, kDescription, QString(), box(QString(), 255), false);
        QCOMPARE(crawler, page);

        // A meta description leaves the page text as it was.
        QString withMeta = QStringLiteral("<meta name=\"description\" content=\"D\">") + page;
        const QString before = withMeta;
        Description(withMeta, kDescription, QString(), box(QString(), 300), true);
        QCOMPARE(withMeta, before);
        // The text keeps its markup, so the mailto address is still found.
        QCOMPARE(Email(withMeta, false, QString()), QStringLiteral("hidden@example.com"));
    }

    void email_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("email");
        // The last address on the page wins, and the trailing full stop is not part of it.
        QTest::newRow("the last of several") << "a@b.com then c.d@e-f.org." << false << "" << "c.d@e-f.org";
        QTest::newRow("capital letters") << "INFO@EXAMPLE.COM" << false << "" << "INFO@EXAMPLE.COM";
        QTest::newRow("fallback") << "none here" << true << "www.example.com" << "webmaster@example.com";
        // With fallback, webmaster@ is joined to the site domain of the host; an IP address has
        // none, leaving just webmaster@.
        QTest::newRow("fallback, no site domain") << "none here" << true << "127.0.0.1" << "webmaster@";
        QTest::newRow("no fallback") << "none here" << false << "www.example.com" << "";
        // A long run of letters, digits and "%" is no reason to lose the page's
        // address, whatever follows it.
        const QString picture = "<img src=\"data:image/png," + QStringLiteral("%2F%3D%A0").repeated(22'000) + "\">";
        QTest::newRow("after an inline picture")
            << picture + " write to shop@example.com" << false << "" << "shop@example.com";
        QTest::newRow("before an inline picture")
            << "write to shop@example.com " + picture << false << "" << "shop@example.com";
        // An 8 MiB run of letters with only one blank before the address.
        QTest::newRow("one 8 MiB run, then an address")
            << QString(8 * 1024 * 1024, QLatin1Char('x')) + " a@b.org" << false << "" << "a@b.org";
    }
    void email()
    {
        QFETCH(QString, page);
        QFETCH(bool, fallback);
        QFETCH(QString, host);
        QFETCH(QString, email);
        QCOMPARE(Email(page, fallback, host), email);
    }

    void siteDomain_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("domain");
        // Three or more labels lose the first label, two labels stay whole, and a second level
        // under a country code is kept; IP addresses, dotless hosts and empty text give an empty
        // domain.
        QTest::newRow("three labels") << "www.example.com" << "example.com";
        QTest::newRow("two labels") << "example.org" << "example.org";
        QTest::newRow("country code with a second level") << "shop.example.co.uk" << "example.co.uk";
        QTest::newRow("IP address") << "127.0.0.1" << "";
        QTest::newRow("no dot") << "localhost" << "";
        QTest::newRow("empty") << "" << "";
    }
    void siteDomain()
    {
        QFETCH(QString, host);
        QFETCH(QString, domain);
        QCOMPARE(SiteDomain(host), domain);
    }
};

QV_TEST_CLASS(TestPageFields)
#include "test_pagefields.moc"
