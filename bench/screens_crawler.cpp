// Pictures of the crawler window at its design inner size (11370 x 8550
// twips), one per page, saved as PNG files into the folder given as the
// argument: urls.png, emails.png, files.png, sitemap.png and settings.png,
// and urls-large-counts.png with the counts of a crawl of 100,000 pages.
// The grids, the excluded list and the file-ending list hold a few entries,
// the page buttons and the status bar show counts as after a short crawl.
// Usage: bench_screens_crawler FOLDER
#include "Headless.h"
#include "TestFolder.h"
#include "crawler/Spider.h"
#include "platform/Controls.h"
#include "platform/Environment.h"
#include "platform/FlexGrid.h"
#include "platform/Twips.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

const char *const kSite = "http://www.example.com";

} // namespace

int main(int argc, char **argv)
{
    Headless::prepare();
    QApplication app(argc, argv);
    const QString folder = Headless::pictureFolder(argc, argv);
    if (folder.isEmpty())
        return 2;
    const TestProgramFolder programFolder;

    Spider window;
    window.resize(Twips::toPixels(11370), Twips::toPixels(8550));
    window.show();
    QTest::qWait(100);
    window.resize(Twips::toPixels(11370), Twips::toPixels(8550));

    const QString site = QString::fromLatin1(kSite);
    window.Text1->SetText(site + QStringLiteral("/"));
    window.UrlGrid()->GridListAppend({QStringLiteral("200"), site + QStringLiteral("/"),
                                      QStringLiteral("You gave me this URL"), QStringLiteral("Example shop"),
                                      QStringLiteral("Widgets and gadgets of every kind.")});
    for (int i = 1; i <= 14; ++i)
        window.UrlGrid()->GridListAppend({i < 4 ? QStringLiteral("200") : QStringLiteral("Pending"),
                                          site + QStringLiteral("/catalogue/item-%1.html").arg(i),
                                          site + QStringLiteral("/"),
                                          i < 4 ? QStringLiteral("Item %1 | Example shop").arg(i) : QString(),
                                          i < 4 ? QStringLiteral("A widget of the finest kind.") : QString()});
    window.Option1->setText(QStringLiteral("URLs (%1)").arg(window.UrlGrid()->Rows() - 2));
    for (int i = 1; i <= 3; ++i)
        window.ExcludedList()->AddItem(site + QStringLiteral("/private/page-%1.html").arg(i));
    for (const char *address : {"info@example.com", "sales@example.com", "webmaster@example.com"})
        window.EmailGrid()->GridListAppend({QString::fromLatin1(address), site + QStringLiteral("/")});
    window.Option2->setText(QStringLiteral("Emails (%1)").arg(window.EmailGrid()->Rows() - 2));
    for (int i = 1; i <= 1234; ++i)
        window.FileGrid()->GridListAppend({site + QStringLiteral("/files/brochure-%1.pdf").arg(i), site + QStringLiteral("/")});
    window.Option3->setText(QStringLiteral("Binary && Other files (%1)").arg(window.FileGrid()->Rows() - 2));
    for (const char *ending : {".pdf", ".zip", ".jpg", ".gif", ".exe"})
        window.FileEndings()->AddItem(QString::fromLatin1(ending));
    window.StatusBar1->SetPanelText(1, QStringLiteral("Scanned: 4 "));
    window.StatusBar1->SetPanelText(2, QStringLiteral("Pending: 11 "));
    window.StatusBar1->SetPanelText(3, QStringLiteral("Failed: 0 "));
    window.StatusBar1->SetPanelText(4, QStringLiteral("Excluded: 3 "));
    window.StatusBar1->SetPanelText(5, site + QStringLiteral("/catalogue/item-3.html"));

    bool ok = Headless::savePicture(window, folder, "urls.png");
    window.Option2->click();
    ok = Headless::savePicture(window, folder, "emails.png") && ok;
    window.Option3->click();
    ok = Headless::savePicture(window, folder, "files.png") && ok;
    window.Option4->click();
    ok = Headless::savePicture(window, folder, "sitemap.png") && ok;
    window.Option5->click();
    ok = Headless::savePicture(window, folder, "settings.png") && ok;

    // The captions and panels at the sizes of a large crawl.
    window.Option1->setText(QStringLiteral("URLs (%1)").arg(1999998));
    window.Option2->setText(QStringLiteral("Emails (%1)").arg(123456));
    window.Option3->setText(QStringLiteral("Binary && Other files (%1)").arg(7));
    window.StatusBar1->SetPanelText(1, QStringLiteral("Scanned: %1 ").arg(100000));
    window.StatusBar1->SetPanelText(2, QStringLiteral("Pending: %1 ").arg(1899998));
    window.StatusBar1->SetPanelText(3, QStringLiteral("Failed: %1 ").arg(12345));
    window.StatusBar1->SetPanelText(4, QStringLiteral("Excluded: %1 ").arg(654321));
    window.Option1->click();
    ok = Headless::savePicture(window, folder, "urls-large-counts.png") && ok;
    return ok ? 0 : 1;
}
