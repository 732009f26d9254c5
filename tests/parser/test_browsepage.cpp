// The parser's browse page: the address box and its history file, "Go!", the
// picture buttons, the busy picture, and what the browser's events show.
#include "FileBytes.h"
#include "Headless.h"
#include "TestFolder.h"
#include "TestRegistry.h"
#include "UserInput.h"

#include "HttpTestServer.h"
#include "parser/Quovane.h"
#include "platform/Environment.h"
#include "platform/WebBrowser.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// WebEngine's first start takes seconds; later loads are quick.
constexpr int kLoadWaitMs = 30'000;

QStringList history(const Quovane &window)
{
    QStringList items;
    for (int i = 0; i < window.Combo1->ListCount(); ++i)
        items.append(window.Combo1->List(i));
    return items;
}

// Clicks the address box of the shown window, types `text` into it in place
// of what it held and presses Enter (or the keypad's Enter), as a user does.
void typeAndEnter(Quovane &window, const QString &text, Qt::Key enter = Qt::Key_Return)
{
    QVERIFY(UserInput::showWindow(&window));
    UserInput::click(window.Combo1);
    QCOMPARE(QApplication::focusWidget(), window.Combo1);
    QVERIFY(UserInput::key(Qt::Key_A, Qt::ControlModifier));
    QVERIFY(UserInput::key(Qt::Key_Delete));
    QVERIFY(UserInput::type(text));
    QCOMPARE(window.Combo1->Text(), text);
    QVERIFY(UserInput::key(enter, enter == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier));
}

QByteArray page(const QByteArray &title)
{
    return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body><p>" + title + "</p></body></html>";
}

} // namespace

class TestBrowsePage : public QObject {
    Q_OBJECT

    TestProgramFolder m_folder;
    std::unique_ptr<HttpTestServer> m_server;

    QString historyFile() const { return Environment::programFile(QStringLiteral("locationbar.qv")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_server = std::make_unique<HttpTestServer>();
        const HttpTestServer::HeaderList html = {{"Content-Type", "text/html; charset=utf-8"}};
        m_server->route(QStringLiteral("/one"), 200, page("Page one"), html);
        m_server->route(QStringLiteral("/two"), 200, page("Page two"), html);
        HttpTestServer::Response slow;
        slow.body = page("Slow page");
        slow.headers = html;
        slow.delayMs = 1500;
        m_server->route(QStringLiteral("/slow"), slow);
    }

    void init() { QFile::remove(historyFile()); }

    // Enter navigates and keeps new, non-empty texts as typed; the file is
    // created with the first entry and rewritten whole with each new one.
    void enterKeepsHistory()
    {
        Quovane window;
        window.show();
        QCOMPARE(window.Combo1->ListCount(), 0);
        typeAndEnter(window, QString());
        QVERIFY(!QFile::exists(historyFile()));

        QSignalSpy complete(window.WebBrowser1, &WebBrowser::DocumentComplete);
        const QString typed = m_server->hostAndPort(QStringLiteral("/one"));
        typeAndEnter(window, typed);
        QVERIFY(Headless::waitForDocument(complete, m_server->url(QStringLiteral("/one"))));
        // The box follows the browser; the history keeps what was typed.
        QCOMPARE(window.Combo1->Text(), m_server->url(QStringLiteral("/one")));
        QCOMPARE(history(window), QStringList{typed});

        // Only addresses of the local server: a comma in the path, then the same in capitals.
        const QString comma = m_server->hostAndPort(QStringLiteral("/list,a"));
        const QString commaCapitals = m_server->hostAndPort(QStringLiteral("/LIST,A"));
        typeAndEnter(window, typed);
        typeAndEnter(window, comma);
        typeAndEnter(window, commaCapitals);
        const QStringList expected = {typed, comma, commaCapitals};
        QCOMPARE(history(window), expected);
        QCOMPARE(fileBytes(historyFile()), ("\"" + typed + "\"\r\n\"" + comma + "\"\r\n\"" + commaCapitals + "\"\r\n").toUtf8());

        // A text the browser refuses is kept all the same.
        typeAndEnter(window, QStringLiteral("http://"));
        QCOMPARE(history(window), expected + QStringList{"http://"});

        // The keypad's Enter does the same as Enter.
        complete.clear();
        const QString keypad = m_server->hostAndPort(QStringLiteral("/two"));
        typeAndEnter(window, keypad, Qt::Key_Enter);
        QVERIFY(Headless::waitForDocument(complete, m_server->url(QStringLiteral("/two"))));
        QCOMPARE(history(window), (expected + QStringList{"http://", keypad}));

        Quovane next;
        QCOMPARE(history(next), (expected + QStringList{"http://", keypad}));
    }

    void readHistoryFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("quoted with comma") << QByteArray("\"a,b\"\r\n\"c\"\r\n") << QStringList{"a,b", "c"};
        QTest::newRow("hand-written a,b") << QByteArray("a,b\r\n") << QStringList{"a", "b"};
        QTest::newRow("empty items skipped") << QByteArray("\"x\"\r\n\r\n\"\"\r\n  y\n") << QStringList{"x", "y"};
        QTest::newRow("repeats kept") << QByteArray("\"x\"\r\n\"x\"\r\n") << QStringList{"x", "x"};
        QTest::newRow("empty file") << QByteArray() << QStringList();
    }
    void readHistoryFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, entries);
        putBytes(historyFile(), bytes);
        Quovane window;
        QCOMPARE(history(window), entries);
        QVERIFY(window.Combo1->Text().isEmpty() || window.Combo1->Text() == window.WebBrowser1->LocationURL());
    }

    // "Go!" and a pick from the list navigate without touching the history.
    void goAndPick()
    {
        putBytes(historyFile(), "\"" + m_server->url(QStringLiteral("/one")).toUtf8() + "\"\r\n");
        Quovane window;
        window.show();
        QSignalSpy complete(window.WebBrowser1, &WebBrowser::DocumentComplete);
        window.Combo1->SetText(m_server->url(QStringLiteral("/two")));
        window.Command2->click();
        QVERIFY(Headless::waitForDocument(complete, m_server->url(QStringLiteral("/two"))));
        QCOMPARE(window.windowTitle(), QStringLiteral("Page two - Parser"));

        window.Combo1->setCurrentIndex(0);
        emit window.Combo1->activated(0);
        QVERIFY(Headless::waitForDocument(complete, m_server->url(QStringLiteral("/one"))));
        QCOMPARE(window.windowTitle(), QStringLiteral("Page one - Parser"));
        QCOMPARE(history(window), QStringList{m_server->url(QStringLiteral("/one"))});
        QCOMPARE(fileBytes(historyFile()), "\"" + m_server->url(QStringLiteral("/one")).toUtf8() + "\"\r\n");
    }

    // While a page downloads the busy picture shows and slides; afterwards it
    // hides and stops. Progress and status text follow the browser.
    void downloadState()
    {
        Quovane window;
        window.show();
        QSignalSpy begin(window.WebBrowser1, &WebBrowser::DownloadBegin);
        QSignalSpy complete(window.WebBrowser1, &WebBrowser::DocumentComplete);
        QTRY_VERIFY_WITH_TIMEOUT(!window.WebBrowser1->Busy() && !begin.isEmpty(), kLoadWaitMs); // the home page
        QVERIFY(!window.Timer1->Enabled());
        QVERIFY(window.Image7->isHidden());
        begin.clear();

        const int leftBefore = window.Image7->Left();
        window.Combo1->SetText(m_server->url(QStringLiteral("/slow")));
        window.Command2->click();
        QVERIFY(begin.wait(kLoadWaitMs));
        QVERIFY(!window.Image7->isHidden());
        QVERIFY(window.Timer1->Enabled());
        QTRY_VERIFY(window.Image7->Left() != leftBefore);
        QVERIFY(window.StatusBar1->PanelText(3).contains(QStringLiteral("/slow")));

        QVERIFY(Headless::waitForDocument(complete, m_server->url(QStringLiteral("/slow"))));
        QVERIFY(window.Image7->isHidden());
        QVERIFY(!window.Timer1->Enabled());
        QCOMPARE(window.ProgressBar1->Max(), 100);
        QCOMPARE(window.ProgressBar1->Value(), 100);
        QCOMPARE(window.StatusBar1->PanelText(3), QStringLiteral("Done"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Slow page - Parser"));
        QCOMPARE(window.Combo1->Text(), m_server->url(QStringLiteral("/slow")));
    }

    void busyPictureSlides()
    {
        Quovane window;
        window.Timer1->SetEnabled(false);
        window.Image7->SetLeft(11150);
        QList<int> lefts;
        for (int i = 0; i < 3; ++i) {
            window.Timer1_Timer();
            lefts.append(window.Image7->Left());
        }
        QCOMPARE(lefts, QList<int>({11160, 10330, 10340}));
        window.Image7->SetLeft(11170); // beyond the end counts as at it
        window.Timer1_Timer();
        QCOMPARE(window.Image7->Left(), 10330);
    }

    // The bar takes the maximum before the value; values it cannot show leave it.
    void progressValues()
    {
        Quovane window;
        emit window.WebBrowser1->ProgressChange(30, 100);
        QCOMPARE(window.ProgressBar1->Value(), 30);
        emit window.WebBrowser1->ProgressChange(-1, 100);
        QCOMPARE(window.ProgressBar1->Value(), 30);
        emit window.WebBrowser1->ProgressChange(250, 100);
        QCOMPARE(window.ProgressBar1->Value(), 30);
        emit window.WebBrowser1->ProgressChange(40, 0);
        QCOMPARE(window.ProgressBar1->Max(), 100);
        QCOMPARE(window.ProgressBar1->Value(), 40);
        emit window.WebBrowser1->ProgressChange(500, 1000);
        QCOMPARE(window.ProgressBar1->Max(), 1000);
        QCOMPARE(window.ProgressBar1->Value(), 500);
    }

    void captionAndStatusText()
    {
        Quovane window;
        emit window.WebBrowser1->TitleChange(QString());
        QCOMPARE(window.windowTitle(), QStringLiteral(" - Parser"));
        emit window.WebBrowser1->StatusTextChange(QStringLiteral("http://example.test/"));
        QCOMPARE(window.StatusBar1->PanelText(3), QStringLiteral("http://example.test/"));
        bool cancel = false;
        emit window.WebBrowser1->NewWindow2(&cancel);
        QVERIFY(cancel);
    }

    // Any mouse button gives a picture button its pressed look until it is let
    // go; the left button's click moves the browser.
    void pictureButtons()
    {
        Quovane window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (ImageButton *picture : {window.Image2, window.Image3, window.Image4, window.Image5, window.Image6}) {
            for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
                QVERIFY(!picture->isDown());
                QTest::mousePress(picture, button);
                QVERIFY(picture->isDown());
                QTest::mouseRelease(picture, button);
                QVERIFY(!picture->isDown());
            }
        }

        QSignalSpy complete(window.WebBrowser1, &WebBrowser::DocumentComplete);
        window.WebBrowser1->Navigate(m_server->url(QStringLiteral("/one")));
        QVERIFY(Headless::waitForDocument(complete, m_server->url(QStringLiteral("/one"))));
        window.WebBrowser1->Navigate(m_server->url(QStringLiteral("/two")));
        QVERIFY(Headless::waitForDocument(complete, m_server->url(QStringLiteral("/two"))));
        complete.clear();
        QTest::mouseClick(window.Image2, Qt::LeftButton); // Back
        QVERIFY(Headless::waitForDocument(complete, m_server->url(QStringLiteral("/one"))));
        QCOMPARE(window.Combo1->Text(), m_server->url(QStringLiteral("/one")));
        complete.clear();
        QTest::mouseClick(window.Image3, Qt::LeftButton); // Forward
        QVERIFY(Headless::waitForDocument(complete, m_server->url(QStringLiteral("/two"))));
        QTest::mouseClick(window.Image3, Qt::LeftButton); // no later page: nothing happens
        QCOMPARE(window.WebBrowser1->LocationURL(), m_server->url(QStringLiteral("/two")));
    }
};

QV_TEST_CLASS(TestBrowsePage)
#include "test_browsepage.moc"
