// Pictures of the parser window at its design size, on each of its pages (both tabs
// of the settings page), saved as PNG files into the folder given as the
// argument: browse.png, links.png, report.png, settings-general.png and
// settings-email.png. The browse page shows a small page from a local server
// on 127.0.0.1; the queue and the bad-URL list hold a few entries.
// Usage: bench_screens_parser FOLDER
#include "Headless.h"
#include "TestFolder.h"
#include "HttpTestServer.h"
#include "parser/Quovane.h"
#include "platform/Environment.h"
#include "platform/FlexGrid.h"
#include "platform/WebBrowser.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

const QByteArray kPage = R"(<!DOCTYPE html><html><head><title>Widgets and gadgets</title></head>
<body style="font-family: sans-serif; margin: 24px">
<h1>Widgets and gadgets</h1>
<p>Our catalogue: <a href="/widgets">widgets</a>, <a href="/gadgets">gadgets</a>,
<a href="/about">about us</a>, <a href="mailto:info@example.com">write to us</a>.</p>
</body></html>)";

} // namespace

int main(int argc, char **argv)
{
    Headless::prepare();
    QApplication app(argc, argv);
    const QString folder = Headless::pictureFolder(argc, argv);
    if (folder.isEmpty())
        return 2;
    const TestProgramFolder programFolder;
    HttpTestServer server;
    server.route(QStringLiteral("/"), 200, kPage, {{"Content-Type", "text/html; charset=utf-8"}});

    Quovane window; // made at the client size it was designed for
    window.show();
    if (!Headless::loadPage(window.WebBrowser1, server.url()))
        std::fprintf(stderr, "the page did not load\n");
    window.Combo1->AddItem(server.url());

    bool ok = Headless::savePicture(window, folder, "browse.png");

    window.Command1->click();
    for (int i = 1; i <= 12; ++i)
        window.QueueUrl(QStringLiteral("http://www.example.com/catalogue/item-%1.html").arg(i));
    window.LinkQueue()->SetTextMatrix(1, 0, QStringLiteral("Scanned"));
    for (const char *pattern : {"/ads/", "doubleclick\\.net", "\\.(jpg|gif|png)$", "logout"})
        window.List2->AddItem(QString::fromLatin1(pattern));
    window.Option2->click();
    ok = Headless::savePicture(window, folder, "links.png") && ok;

    for (int i = 1; i <= 5; ++i) {
        window.ReportGrid()->GridListAppend({QString(), QStringLiteral("http://www.example.com/catalogue/item-%1.html").arg(i),
                                             QStringLiteral("Item %1 | Example shop").arg(i),
                                             QStringLiteral("A widget of the finest kind, number %1.").arg(i),
                                             QStringLiteral("sales@example.com")});
    }
    window.Option3->click();
    ok = Headless::savePicture(window, folder, "report.png") && ok;

    window.Option4->click();
    window.SSTab1->setCurrentIndex(0);
    ok = Headless::savePicture(window, folder, "settings-general.png") && ok;
    window.SSTab1->setCurrentIndex(1);
    ok = Headless::savePicture(window, folder, "settings-email.png") && ok;
    return ok ? 0 : 1;
}
