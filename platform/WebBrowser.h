// The embedded web browser of the parser's browse page.
//
// A Chromium view (Qt WebEngine) with the members and events of the browser
// control that the browse page was built around: Navigate, GoBack, GoForward,
// Stop, Refresh, GoHome, LocationURL, LocationName, Busy, and the events for
// navigation, download begin and completion, progress, status text, title and
// new windows. Pages run their own scripts, as in any browser.
//
// What it deliberately does not do:
// - It never opens a second window. A link with a target of its own or a
//   script's window.open is refused (the script gets a window that is already
//   closed); NewWindow2 tells the owner, but whatever it answers, nothing opens.
// - It never saves a file. A download that a page asks for is cancelled
//   before anything is written; the page on show stays.
// - links() reads the main frame's document only, as a document's own links
//   collection does; links inside frames are not included.
#pragma once

#include "Twips.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QUrl;
class QWebEngineView;
class WebBrowserPage;

class WebBrowser : public Twip<QWidget> {
    Q_OBJECT
public:
    // Home page until SetHomePage is called: a blank page, which loads nothing.
    static inline const QString defaultHomePage = QStringLiteral("about:blank");
    // Bound on one wait of links() for the document's answer: a hung or crashed
    // page must not hold the window; the answer of a sane page comes in milliseconds.
    static constexpr int linksTimeoutMs = 10'000;
    // The progress reported by ProgressChange runs from 0 to this maximum.
    static constexpr int progressMaximum = 100;

    explicit WebBrowser(QWidget *parent = nullptr);
    ~WebBrowser() override;

    // Starts loading `url`, as typed: an address without a scheme is taken as
    // a web address ("example.com" becomes "http://example.com"). False, and
    // nothing happens, when the text is empty or not an address.
    bool Navigate(const QString &url);
    // False, and nothing happens, when there is no earlier (later) page.
    bool GoBack();
    bool GoForward();
    // Stops the load in hand (DownloadComplete follows); harmless when idle.
    void Stop();
    // Loads the current page again.
    void Refresh();
    // Navigates to the home page.
    bool GoHome();

    QString HomePage() const { return m_homePage; }
    void SetHomePage(const QString &url) { m_homePage = url; }

    // The address of the page on show (its encoded form, as links give it);
    // "about:blank" before the first page.
    QString LocationURL() const;
    // The title of the page on show (see TitleChange).
    QString LocationName() const;
    // True from the start of a load until its end (success, failure or stop).
    bool Busy() const { return m_busy; }

    // The address of every link (<a href>, <area href>) of the document on
    // show, in document order, as the browser resolved it (absolute), without
    // any filtering: repeats, "mailto:" and "javascript:" links stay as they
    // stand. Asks the document through script and waits for the answer,
    // processing events meanwhile, at most linksTimeoutMs; an empty list when
    // there is no answer in time, no document, or the browser is destroyed
    // during the wait.
    QStringList links();

signals:
    // A navigation of the page on show is about to start (typed, followed
    // link, form, script, back, forward, reload).
    void BeforeNavigate2(const QString &url);
    // The page on show now is `url` (LocationURL gives it); its content loads.
    void NavigateComplete2(const QString &url);
    // The document `url` has loaded completely (not sent for failed or
    // stopped loads).
    void DocumentComplete(const QString &url);
    // A load begins; exactly one DownloadComplete follows, when it succeeds,
    // fails or is stopped.
    void DownloadBegin();
    void DownloadComplete();
    // Progress of the load in hand, 0 to progressMax (always progressMaximum).
    void ProgressChange(int progress, int progressMax);
    // Text for a status bar: the address of the link under the mouse, or the
    // state of the load ("Opening page ...", "Done").
    void StatusTextChange(const QString &text);
    // The title of the page on show changed. While a page loads, and for a
    // page without a title of its own, the title is its address as the
    // browser shows it (without "http://"), as the parser's title bar expects.
    void TitleChange(const QString &title);
    // A page asked for a new window (a link with a target, window.open). The
    // request is refused whatever the handler sets in *cancel, which starts
    // false; nothing opens and the page on
    // show stays.
    void NewWindow2(bool *cancel);

private:
    friend class WebBrowserPage;
    void onLoadStarted(const QUrl &url);
    void onLoadProgress(int progress);
    void onLoadFinished(const QUrl &url, bool ok);
    void onUrlChanged();
    void onTitleChanged(const QString &title);
    void onLinkHovered(const QString &url);
    void setLoadStatus(const QString &text);
    void refuseNewWindow();

    QWebEngineView *m_view = nullptr;
    WebBrowserPage *m_page = nullptr;
    QString m_homePage = defaultHomePage;
    QString m_loadStatus; // the load's status text, shown again when the mouse leaves a link
    bool m_busy = false;
    int m_lastProgress = -1;
};
