#include "WebBrowser.h"

#include "EventPump.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariant>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>

// The page of the view: refuses new windows and reports main-frame navigations.
class WebBrowserPage : public QWebEnginePage {
public:
    WebBrowserPage(QWebEngineProfile *profile, WebBrowser *browser, QObject *parent)
        : QWebEnginePage(profile, parent), m_browser(browser)
    {
    }

    // Forgets the browser, which is going away.
    void detach() { m_browser = nullptr; }

protected:
    // No window object is given, so Chromium drops the new window (a script's
    // window.open gets a window that is closed at once).
    QWebEnginePage *createWindow(WebWindowType) override
    {
        if (m_browser)
            m_browser->refuseNewWindow();
        return nullptr;
    }

    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame && m_browser)
            emit m_browser->BeforeNavigate2(url.toString(QUrl::FullyEncoded));
        return true;
    }

private:
    QPointer<WebBrowser> m_browser;
};

namespace {
// Status texts of a load, as browsers show them in their status bar.
QString openingText(const QUrl &url)
{
    return QStringLiteral("Opening page %1...").arg(url.toString(QUrl::FullyEncoded));
}
const QString doneText = QStringLiteral("Done");

// Runs in a world of its own, so the page's scripts cannot change what the
// prototypes give; the getter is taken from Document's prototype because an
// element named "links" would hide document.links.
const QString linksScript = QStringLiteral(R"JS(
(function () {
    var getter = Object.getOwnPropertyDescriptor(Document.prototype, 'links').get;
    var hrefOfAnchor = Object.getOwnPropertyDescriptor(HTMLAnchorElement.prototype, 'href').get;
    var hrefOfArea = Object.getOwnPropertyDescriptor(HTMLAreaElement.prototype, 'href').get;
    var links = getter.call(document);
    var result = [];
    for (var i = 0; i < links.length; ++i) {
        var link = links[i];
        var href = (link instanceof HTMLAreaElement) ? hrefOfArea.call(link) : hrefOfAnchor.call(link);
        result.push(String(href));
    }
    return result;
})()
)JS");
} // namespace

WebBrowser::WebBrowser(QWidget *parent) : Twip<QWidget>(parent)
{
    m_view = new QWebEngineView(this);
    m_page = new WebBrowserPage(QWebEngineProfile::defaultProfile(), this, m_view);
    m_view->setPage(m_page);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);

    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            onLoadStarted(info.url());
        else
            onLoadFinished(info.url(), info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
    });
    connect(m_page, &QWebEnginePage::loadProgress, this, &WebBrowser::onLoadProgress);
    connect(m_page, &QWebEnginePage::urlChanged, this, &WebBrowser::onUrlChanged);
    connect(m_page, &QWebEnginePage::titleChanged, this, &WebBrowser::onTitleChanged);
    connect(m_page, &QWebEnginePage::linkHovered, this, &WebBrowser::onLinkHovered);
    connect(m_page->profile(), &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest *request) {
                // Pages never save files through this browser; the request is
                // refused before anything is written.
                if (request && request->page() == m_page)
                    request->cancel();
            });
}

WebBrowser::~WebBrowser()
{
    // The view goes first, with no signal of its page reaching this half-destroyed object.
    m_page->detach();
    m_page->disconnect(this);
    m_page->profile()->disconnect(this);
    delete m_view;
}

bool WebBrowser::Navigate(const QString &url)
{
    const QUrl target = QUrl::fromUserInput(url);
    if (!target.isValid() || target.isEmpty())
        return false;
    m_view->load(target);
    return true;
}

bool WebBrowser::GoBack()
{
    if (!m_page->history()->canGoBack())
        return false;
    m_page->history()->back();
    return true;
}

bool WebBrowser::GoForward()
{
    if (!m_page->history()->canGoForward())
        return false;
    m_page->history()->forward();
    return true;
}

void WebBrowser::Stop()
{
    m_page->triggerAction(QWebEnginePage::Stop);
}

void WebBrowser::Refresh()
{
    m_page->triggerAction(QWebEnginePage::Reload);
}

bool WebBrowser::GoHome()
{
    return Navigate(m_homePage);
}

QString WebBrowser::LocationURL() const
{
    const QUrl url = m_page->url();
    return url.isEmpty() ? defaultHomePage : url.toString(QUrl::FullyEncoded);
}

QString WebBrowser::LocationName() const
{
    return m_page->title();
}

QStringList WebBrowser::links()
{
    struct Answer {
        bool arrived = false;
        QVariant value;
    };
    // Shared with the callback, which may run after this call or this browser is gone.
    const auto answer = std::make_shared<Answer>();
    m_page->runJavaScript(linksScript, QWebEngineScript::ApplicationWorld, [answer](const QVariant &value) {
        answer->value = value;
        answer->arrived = true;
    });

    const QPointer<WebBrowser> self(this);
    const QDeadlineTimer deadline(linksTimeoutMs);
    while (!answer->arrived && self && !deadline.hasExpired())
        EventPump::WaitEvents(int(deadline.remainingTime()));
    if (!self || !answer->arrived)
        return {};

    QStringList result;
    const QVariantList items = answer->value.toList();
    result.reserve(items.size());
    for (const QVariant &item : items)
        result.append(item.toString());
    return result;
}

void WebBrowser::onLoadStarted(const QUrl &url)
{
    // WebEngine may announce the start of one load twice.
    const QString text = openingText(url);
    if (m_busy && text == m_loadStatus)
        return;
    m_lastProgress = -1;
    setLoadStatus(text);
    if (m_busy)
        return; // a new load replaced the one in hand: one begin, one completion
    m_busy = true;
    emit DownloadBegin();
}

void WebBrowser::onLoadProgress(int progress)
{
    if (progress == m_lastProgress)
        return;
    m_lastProgress = progress;
    emit ProgressChange(progress, progressMaximum);
}

void WebBrowser::onLoadFinished(const QUrl &url, bool ok)
{
    setLoadStatus(doneText);
    if (ok)
        emit DocumentComplete(url.toString(QUrl::FullyEncoded));
    if (!m_busy)
        return;
    m_busy = false;
    emit DownloadComplete();
}

void WebBrowser::onUrlChanged()
{
    emit NavigateComplete2(LocationURL());
}

void WebBrowser::onTitleChanged(const QString &title)
{
    emit TitleChange(title);
}

void WebBrowser::onLinkHovered(const QString &url)
{
    // Leaving a link shows the state of the load again.
    emit StatusTextChange(url.isEmpty() ? m_loadStatus : url);
}

void WebBrowser::setLoadStatus(const QString &text)
{
    m_loadStatus = text;
    emit StatusTextChange(text);
}

void WebBrowser::refuseNewWindow()
{
    bool cancel = false;
    emit NewWindow2(&cancel);
}
