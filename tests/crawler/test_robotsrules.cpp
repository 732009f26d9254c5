#include "TestRegistry.h"

#include "crawler/RobotsRules.h"
#include "crawler/UrlCompletion.h"

#include <QtTest>

class TestRobotsRules : public QObject {
    Q_OBJECT
private slots:
    void excludes_data()
    {
        QTest::addColumn<QString>("robots");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("excluded");
        const QString privateOnly = QStringLiteral("User-agent: OtherBot\r\nDisallow: /private/\r\n");
        QTest::newRow("group of another robot applies") << privateOnly << "/a/private/x.html" << true;
        QTest::newRow("path without the rule") << privateOnly << "/public/x.html" << false;
        QTest::newRow("slash excludes every path") << "Disallow: /" << "/x" << true;
        QTest::newRow("empty path never") << "Disallow: /\r\nDisallow: *" << "" << false;
        QTest::newRow("empty rule") << "Disallow:\r\nDisallow:   " << "/x" << false;
        QTest::newRow("slash question mark") << "Disallow: /?" << "/x" << false;
        QTest::newRow("question mark dropped") << "Disallow: /search?" << "/search.php" << true;
        QTest::newRow("only one question mark dropped") << "Disallow: /s??" << "/s?x" << true;
        QTest::newRow("question mark alone") << "Disallow: ?" << "/x?y" << false;
        QTest::newRow("anywhere in the path") << "Disallow: /img/" << "/a/img/b.png" << true;
        QTest::newRow("query is path") << "Disallow: sessionid" << "/a?sessionid=1" << true;
        QTest::newRow("case ignored in rule") << "Disallow: /Private/" << "/PRIVATE/x" << true;
        QTest::newRow("case ignored in field") << "DISALLOW:/x" << "/x" << true;
        QTest::newRow("non-ascii case ignored") << QStringLiteral("Disallow: /ÄRGER") << QStringLiteral("/ärger") << true;
        QTest::newRow("blank before colon") << "Disallow : /x" << "/x" << false;
        QTest::newRow("blank before field") << " Disallow: /x" << "/x" << false;
        QTest::newRow("allow has no effect") << "Allow: /x\r\nDisallow: /x/y" << "/x/z" << false;
        QTest::newRow("commented line") << "# Disallow: /x" << "/x" << false;
        QTest::newRow("comment after rule") << "Disallow: /x # keep out" << "/x" << true;
        QTest::newRow("comment is no rule text") << "Disallow: /x # keep out" << "/y# keep out" << false;
        QTest::newRow("comment only") << "Disallow: # nothing" << "/x" << false;
        QTest::newRow("tabs around rule") << "Disallow:\t/x\t " << "/a/x" << true;
        QTest::newRow("lf line ends") << "User-agent: *\nDisallow: /a\nDisallow: /b\n" << "/b" << true;
        QTest::newRow("cr line ends") << "User-agent: *\rDisallow: /a\rDisallow: /b" << "/b" << true;
        QTest::newRow("star") << "Disallow: /a*b" << "/x/a/y/b" << true;
        QTest::newRow("star needs order") << "Disallow: /a*b" << "/b/a" << false;
        QTest::newRow("star alone") << "Disallow: *" << "/x" << true;
        QTest::newRow("stars in a row") << "Disallow: /a**b" << "/ab" << true;
        QTest::newRow("pieces do not overlap") << "Disallow: ab*ba" << "/aba" << false;
        QTest::newRow("end mark") << "Disallow: /*.pdf$" << "/a/b.PDF" << true;
        QTest::newRow("end mark with query") << "Disallow: /*.pdf$" << "/a/b.pdf?x=1" << false;
        QTest::newRow("end mark without star") << "Disallow: /page$" << "/x/page" << true;
        QTest::newRow("end mark not at end") << "Disallow: /page$" << "/page/x" << false;
        QTest::newRow("end mark pieces before end") << "Disallow: /a*b*c$" << "/a/c/b/c" << true;
        QTest::newRow("end mark last piece must fit after") << "Disallow: /a*bc$" << "/bc/a" << false;
        QTest::newRow("end mark overlap") << "Disallow: /ab*b$" << "/ab" << false;
        QTest::newRow("star then end mark") << "Disallow: /a*$" << "/xa" << false;
        QTest::newRow("dollar alone") << "Disallow: $" << "/x" << false;
        QTest::newRow("dollar inside is text") << "Disallow: /a$b" << "/a$b" << true;
        QTest::newRow("dot is text") << "Disallow: /a.b" << "/axb" << false;
        QTest::newRow("pattern characters are text") << "Disallow: /(x[+" << "/(x[+y" << true;
        QTest::newRow("backslash is text") << "Disallow: /\\d" << "/5" << false;
        QTest::newRow("caret is text") << "Disallow: ^/a" << "/a" << false;
        QTest::newRow("second rule") << "Disallow: /a\r\nDisallow: /b\r\n" << "/b" << true;
        QTest::newRow("no file") << "" << "/x" << false;
        QTest::newRow("error page") << "<html><body>Not Found</body></html>" << "/x" << false;
    }
    void excludes()
    {
        QFETCH(QString, robots);
        QFETCH(QString, path);
        QFETCH(bool, excluded);
        QCOMPARE(RobotsRules::Parse(robots).Excludes(path), excluded);
    }

    // Rules judge a link's path as its request sends it, and read their own
    // text the same way.
    void excludesThePathSent_data()
    {
        QTest::addColumn<QString>("robots");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("excluded");
        const QString rules = QStringLiteral("Disallow: /excluded.html\r\nDisallow: /private/\r\n");
        QTest::newRow("encoded letter in a name") << rules << "http://h/%65xcluded.html" << true;
        QTest::newRow("encoded letter in a folder") << rules << "http://h/priv%61te/z.html" << true;
        QTest::newRow("encoded capital") << rules << "http://h/PRIV%41TE/y.html" << true;
        QTest::newRow("encoded dot segment") << rules << "http://h/a/%2e%2e/private/x.html" << true;
        QTest::newRow("encoded slash is no folder") << rules << "http://h/A%2Fprivate/x" << false;
        QTest::newRow("dot segment leaves the folder") << rules << "http://h/private/.." << false;
        QTest::newRow("plain link") << rules << "http://h/private/z.html" << true;
        QTest::newRow("other path") << rules << "http://h/public/z.html" << false;
        QTest::newRow("host only") << "Disallow: /" << "http://h" << false;
        QTest::newRow("encoded rule, plain link") << "Disallow: /%7Euser/" << "http://h/~user/a" << true;
        QTest::newRow("plain rule, encoded link") << "Disallow: /~user/" << "http://h/%7euser/a" << true;
        QTest::newRow("encoded slash rule") << "Disallow: /x%2fy" << "http://h/x%2Fy" << true;
        QTest::newRow("encoded slash rule, plain link") << "Disallow: /x%2Fy" << "http://h/x/y" << false;
        QTest::newRow("letter beyond ascii") << QStringLiteral("Disallow: /café/") << "http://h/caf%C3%A9/x" << true;
        QTest::newRow("encoded letter beyond ascii") << "Disallow: /caf%c3%a9/" << QStringLiteral("http://h/café/x") << true;
        QTest::newRow("case ignored beyond ascii") << QStringLiteral("Disallow: /ÄRGER") << "http://h/%C3%A4rger" << true;
        QTest::newRow("blank") << "Disallow: /a b" << "http://h/a%20b" << true;
        QTest::newRow("bar") << "Disallow: /a|b" << "http://h/a|b" << true;
        QTest::newRow("query") << "Disallow: /s?q=%7E" << "http://h/s?q=~" << true;
        QTest::newRow("end mark") << "Disallow: /*.pdf$" << "http://h/a/b%2Epdf" << true;
    }
    void excludesThePathSent()
    {
        QFETCH(QString, robots);
        QFETCH(QString, link);
        QFETCH(bool, excluded);
        QCOMPARE(RobotsRules::Parse(robots).Excludes(LinkPathAsSent(link)), excluded);
    }

    void emptyRules()
    {
        QVERIFY(RobotsRules().isEmpty());
        QVERIFY(RobotsRules::Parse(QStringLiteral("User-agent: *\r\nAllow: /\r\nDisallow:\r\n")).isEmpty());
        QVERIFY(!RobotsRules::Parse(QStringLiteral("Disallow: /x")).isEmpty());
    }

    // A file of about 1 MiB with tens of thousands of rules is read once and
    // each link is judged in one pass per rule.
    void largeFile()
    {
        QString robots;
        for (int group = 0; robots.size() < 1024 * 1024; ++group) {
            robots += QStringLiteral("User-agent: bot%1\r\n").arg(group);
            for (int i = 0; i < 100; ++i)
                robots += QStringLiteral("Disallow: /*area%1/*/page%2*.html$\r\n").arg(group).arg(i);
        }
        robots += QStringLiteral("Disallow: /last-rule/\r\n");
        const RobotsRules rules = RobotsRules::Parse(robots);
        QVERIFY(rules.Excludes(QStringLiteral("/x/last-rule/y")));
        QVERIFY(rules.Excludes(QStringLiteral("/a/area7/b/page42x.html")));
        QVERIFY(!rules.Excludes(QStringLiteral("/a/area7/b/page42x.html?q")));
        for (int i = 0; i < 100; ++i)
            QVERIFY(!rules.Excludes(QStringLiteral("/area/a*a*a*a*a*a*a*a*a*a/%1.html").arg(i)));
    }

    // A file of many rules judges a path exactly as its rules one by one do.
    void manyRulesAsEachAlone()
    {
        QStringList rules;
        for (int i = 0; i < 300; ++i) {
            rules << QStringLiteral("/dir%1/").arg(i) << QStringLiteral("/*.ext%1$").arg(i)
                  << QStringLiteral("*q%1=").arg(i) << QStringLiteral("/a*b%1*c").arg(i);
        }
        rules << QStringLiteral("/x") << QStringLiteral("ZZ*$") << QStringLiteral("*.Gif$");
        QString robots;
        for (const QString &rule : std::as_const(rules))
            robots += QStringLiteral("Disallow: ") + rule + QStringLiteral("\r\n");
        const RobotsRules all = RobotsRules::Parse(robots);
        QList<RobotsRules> each;
        for (const QString &rule : std::as_const(rules))
            each << RobotsRules::Parse(QStringLiteral("Disallow: ") + rule);

        const QStringList paths = {
            "/dir7/a", "/DIR299/", "/dir300/", "/p/f.ext12", "/p/f.ext12?", "/s?q5=1", "/s?q=5", "/a/b17/c",
            "/a/c/b17", "/x", "/y/x", "/pic.GIF", "/pic.gif?x", "/zz", "/zzz/", "/", "/ab", "/dir/7/", "/e.ext3",
            QStringLiteral("/dir1\u00e4/"), "/ab1c", "/ab12c",
        };
        for (const QString &path : paths) {
            bool expected = false;
            for (const RobotsRules &rules1 : std::as_const(each))
                expected = expected || rules1.Excludes(path);
            QVERIFY2(all.Excludes(path) == expected, qPrintable(path));
        }
    }

    void cacheFetchesOncePerOrigin()
    {
        QStringList fetched;
        RobotsCache cache([&fetched](const QString &url) {
            fetched.append(url);
            return url.contains(QLatin1String(":81/")) ? QStringLiteral("Disallow: /other/")
                                                      : QStringLiteral("Disallow: /private/");
        });
        QVERIFY(cache.RulesFor(QStringLiteral("http://h/private/a")).Excludes(QStringLiteral("/private/a")));
        QVERIFY(cache.RulesFor(QStringLiteral("http://H:80/b")).Excludes(QStringLiteral("/private/b")));
        // Each link by its own origin: another port has its own rules.
        const RobotsRules &other = cache.RulesFor(QStringLiteral("http://h:81/private/a"));
        QVERIFY(!other.Excludes(QStringLiteral("/private/a")));
        QVERIFY(other.Excludes(QStringLiteral("/other/a")));
        cache.RulesFor(QStringLiteral("https://h/x"));
        cache.RulesFor(QStringLiteral("http://h:81/y"));
        QCOMPARE(fetched, QStringList({"http://h:80/robots.txt", "http://h:81/robots.txt", "https://h:443/robots.txt"}));

        // Nothing is fetched for a link without an http or https origin.
        QVERIFY(cache.RulesFor(QStringLiteral("ftp://h/private/")).isEmpty());
        QVERIFY(cache.RulesFor(QStringLiteral("/private/")).isEmpty());
        QCOMPARE(fetched.size(), 3);

        cache.Clear();
        cache.RulesFor(QStringLiteral("http://h/z"));
        QCOMPARE(fetched.size(), 4);
    }

    // A link is judged by the rules of the site a fetch of it contacts.
    void cacheReadsTheSiteAFetchContacts()
    {
        QStringList fetched;
        RobotsCache cache([&fetched](const QString &url) {
            fetched.append(url);
            return url.contains(QLatin1String("localhost")) ? QStringLiteral("Disallow: /x") : QString();
        });
        QVERIFY(!cache.RulesFor(QStringLiteral("http://h:81/x")).Excludes(QStringLiteral("/x")));
        QVERIFY(cache.RulesFor(QStringLiteral("http://h:81\\@localhost:81/x")).Excludes(QStringLiteral("/x")));
        QVERIFY(cache.RulesFor(QStringLiteral("http://%6c%6fcalhost:81/x")).Excludes(QStringLiteral("/x")));
        // No site a fetch would contact: nothing fetched, no rules.
        QVERIFY(cache.RulesFor(QStringLiteral("http://localhost:81\\.h/x")).isEmpty());
        QCOMPARE(fetched, QStringList({"http://h:81/robots.txt", "http://localhost:81/robots.txt"}));
    }

    void failedFetchGivesNoRulesOnce()
    {
        int fetches = 0;
        RobotsCache cache([&fetches](const QString &) {
            ++fetches;
            return QString();
        });
        QVERIFY(cache.RulesFor(QStringLiteral("http://h/a")).isEmpty());
        QVERIFY(cache.RulesFor(QStringLiteral("http://h/b")).isEmpty());
        QCOMPARE(fetches, 1);
    }

    // The fetch lets events run, in which another link may be judged or the
    // cache cleared; the rules given back are still the ones of the link asked for.
    void fetchThatReentersTheCache()
    {
        RobotsCache *self = nullptr;
        RobotsCache cache([&self](const QString &url) {
            if (url.startsWith(QLatin1String("http://a:"))) {
                self->Clear();
                self->RulesFor(QStringLiteral("http://b/x"));
                return QStringLiteral("Disallow: /a-only/");
            }
            return QStringLiteral("Disallow: /b-only/");
        });
        self = &cache;
        const RobotsRules &a = cache.RulesFor(QStringLiteral("http://a/x"));
        QVERIFY(a.Excludes(QStringLiteral("/a-only/")));
        QVERIFY(!a.Excludes(QStringLiteral("/b-only/")));
        QVERIFY(cache.RulesFor(QStringLiteral("http://b/x")).Excludes(QStringLiteral("/b-only/")));
    }
};

QV_TEST_CLASS(TestRobotsRules)
#include "test_robotsrules.moc"
