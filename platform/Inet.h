// The HTTP transfer component, on libcurl.
//
// The members the windows use: a blocking fetch that returns the body as text
// (OpenURL), an asynchronous request with extra header lines (Execute) whose
// end shows in StillExecuting, the response headers as one text with the
// status line first or one header by name (GetHeader), the body in pieces
// (GetChunk), the request time-out in seconds (RequestTimeout, 60 by default),
// the address of the last request (URL) and its host name (RemoteHost).
//
// What it holds to:
// - Only http and https, in the request and in every redirect; any other scheme
//   is refused. An address without a scheme is taken as http://.
// - One reading of an address (TargetOf): the scheme, host and port a request
//   contacts are read once, and libcurl must read the same three in what is
//   sent, or the address is refused. Whoever judges a site by that reading (the
//   crawler's host lock and robots.txt origins) judges the site the request
//   contacts, whatever backslashes, "@" or percent signs the address holds.
// - HTTP/1.1 only, so status lines keep their reason phrase ("HTTP/1.1 404 Not
//   Found"). Certificates are checked against the system's trusted authorities
//   (a page with a bad certificate is a failed fetch). Redirects are followed, at most
//   kMaxRedirects; GetHeader then shows the final response's headers, URL
//   and RemoteHost stay those of the address asked for, and FinalURL tells
//   where the answer came from.
// - The time-out covers the whole request (connection, redirects and body), so
//   a page fetch never hangs on a server that drips its answer. A caller that
//   fetches files (TimeoutMode::Stall) has it end only a transfer that stalls:
//   less than kStallBytes of the body in any span of the time-out (no answer
//   at all included), never one that keeps delivering, however long it takes.
//   Header lines and interim answers ("102 Processing") are no progress, so a
//   server that sends only those cannot hold a transfer open.
// - The body of a request of Execute is handed over while it arrives: GetChunk
//   gives whole chunks as soon as they are in, and GetHeader gives the headers
//   as soon as the body has begun.
// - A body larger than kMaxBodyBytes fails the request instead of filling memory.
// - Headers and body are cleared when a request starts, and a request that
//   fails (time-out, refused, cut off, too large, cancelled) leaves neither
//   headers nor body: a failure never shows the previous page's status, nor a
//   status for a page that never arrived. An error status (404, 500) is no
//   failure: it is an answer like any other.
// - No user agent of our own is sent (libcurl sends none).
// - Each component keeps its connections (and looked-up host names) between
//   requests, as a browser does, so a run of fetches from one site does not
//   open a new connection for every page. It also keeps one transfer handle
//   for all its requests; every request sets all its options afresh (headers,
//   method, time-out, limits), and no cookie outlives its request.
//
// The text of a body is decoded by the charset of the Content-Type header, else
// by a <meta> charset in the first kMetaScanBytes bytes, else as UTF-8 when the
// bytes are valid UTF-8, else as Windows-1252.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class Inet {
public:
    // The request time-out, in seconds, until one is set: long enough for a
    // slow server, short enough for a user to wait.
    static constexpr int kDefaultRequestTimeout = 60;
    // A file transfer that brings less than this of its body in a span of its time-out has stalled.
    static constexpr qint64 kStallBytes = 1024;
    // Enough for any page or program we fetch; a larger body is refused, not buffered.
    static constexpr qint64 kMaxBodyBytes = 32 * 1024 * 1024;
    // More hops than that is a loop, not a site.
    static constexpr int kMaxRedirects = 10;
    // Browsers look for a <meta> charset in the first 1024 bytes; so do we.
    static constexpr int kMetaScanBytes = 1024;

    // What RequestTimeout limits.
    enum class TimeoutMode {
        WholeRequest, // the whole request must be over within it (the default)
        Stall         // at least kStallBytes of the body must arrive in every span of it
    };

    enum class Error {
        None,
        BadUrl,      // not an address at all, or no host
        Refused,     // a scheme other than http or https (also in a redirect)
        Busy,        // a request is still executing
        TimedOut,    // RequestTimeout passed before the response was complete (or, in
                     // TimeoutMode::Stall, with less than kStallBytes of the body arriving)
        TooLarge,    // the body is larger than kMaxBodyBytes
        Cancelled,   // Cancel() ended the request
        BadOperation,// Execute with an operation other than GET, HEAD or POST
        Failed       // any other failure of the transfer (no server, reset, TLS, ...)
    };

    // Where a request for an address goes.
    struct Site {
        QString scheme;      // "http" or "https"
        QString host;        // as contacted: small letters, an international name in its
                             // ASCII form, an IPv6 address in brackets
        int port = 0;        // as contacted: 80 or 443 when the address names none
        // "scheme://host:port"
        QString Origin() const;
    };
    // Where a request for an address goes, and what it sends.
    struct Target : Site {
        QByteArray request;  // the address as a request sends it: encoded, without fragment
        QByteArray fragment; // the encoded fragment with its "#"; empty when there is none
    };
    // How every request reads `url` (blanks around it ignored, no scheme
    // meaning http://); nothing when a request refuses the address: another
    // scheme, no host, a port outside 1 to 65535, or an address that libcurl
    // would read with another scheme, host or port than this reading.
    static std::optional<Target> TargetOf(const QString &url);
    // The site of TargetOf(url), for a caller that judges many addresses of
    // few sites (the crawler judges every link of every page). An address
    // whose "http://" or "https://" is followed by a plain authority (letters,
    // digits, "." and "-", and ":" with a port) up to its first "/" is read
    // once for each such beginning and the reading kept: what follows that
    // "/" never changes where a request goes. Any other address is read whole.
    static std::optional<Site> SiteOf(const QString &url);
    // The request target (path and query) that a request for `url` puts on its
    // request line: what TargetOf sends (unreserved characters that the address
    // percent-encodes decoded, other characters encoded; an encoded "/" stays
    // encoded) as libcurl reads it for the request, its dot segments removed.
    // Empty when a request refuses the address.
    static QByteArray RequestTargetOf(const QString &url);

    Inet();
    ~Inet(); // cancels a request still executing
    Inet(const Inet &) = delete;
    Inet &operator=(const Inet &) = delete;

    // Seconds; a value below 1 is ignored and leaves the time-out as it was.
    int RequestTimeout() const;
    void setRequestTimeout(int seconds);
    TimeoutMode timeoutMode() const { return m_timeoutMode; }
    void setTimeoutMode(TimeoutMode mode) { m_timeoutMode = mode; }

    // The address of the last request (with "http://" put in front when it had
    // no scheme); setting it gives the address for an Execute without one.
    QString URL() const;
    void setURL(const QString &url);
    // The host name of URL: no scheme, no port, no path.
    QString RemoteHost() const;
    // The address the last answer came from: after redirects the last one
    // followed (as libcurl sent it), otherwise URL.
    QString FinalURL() const { return m_finalUrl; }

    // Fetches `url` and returns the body as text; blocks the calling thread,
    // without processing events, until the response is complete or has failed.
    // A failure gives empty text and sets LastError.
    QString OpenURL(const QString &url);
    // The same, the body as bytes.
    QByteArray OpenURLBytes(const QString &url);

    // Starts a request in the background and returns at once; false (and
    // LastError) when it cannot start. An empty `url` uses URL. `operation` is
    // "GET", "HEAD" or "POST" (with `data` as the body); `extraHeaders` holds
    // header lines separated by CR LF.
    bool Execute(const QString &url = QString(), const QString &operation = QStringLiteral("GET"),
                 const QByteArray &data = QByteArray(), const QString &extraHeaders = QString());
    // True while the request of Execute runs; turns false by itself when it ends.
    bool StillExecuting();
    // Ends a request still executing; it then counts as failed (Error::Cancelled).
    void Cancel();
    // How far the body of the request of Execute has come while it runs: the
    // bytes received so far and the length announced (0 when none was).
    qint64 BytesReceived() const;
    qint64 BytesExpected() const;

    // All header lines of the last response, the status line first, joined by CR LF.
    // While a request of Execute runs: those of its answer once its body has
    // begun to arrive (after any redirect), else none.
    QString GetHeader();
    // The value of the first header `name` (case ignored) of the last response
    // (while a request runs, as GetHeader()); empty when none.
    QString GetHeader(const QString &name);
    // The next bytes of the body of the last Execute. While the request runs:
    // exactly `size` bytes once that many have arrived and not been taken, else
    // nothing yet. Once it has ended: at most `size` bytes, empty at the end.
    // What was taken is gone, so a long body need not be held whole.
    QByteArray GetChunk(int size);

    // The status code of the last response (200, 404, ...); 0 when there was none.
    int StatusCode();
    // Why the last request failed; Error::None when it did not.
    Error LastError();
    QString LastErrorText();

    struct Transfer; // one request: what it asks and what it got
    struct ConnectionCache; // the component's open connections, kept between its requests

private:
    std::shared_ptr<Transfer> prepare(const QString &url);
    void collect();
    void adopt(Transfer &done);
    QList<QByteArray> currentHeaderLines() const;

    int m_requestTimeout = kDefaultRequestTimeout;
    TimeoutMode m_timeoutMode = TimeoutMode::WholeRequest;
    QString m_url;
    QString m_remoteHost;
    QString m_finalUrl;
    // The last response, set when a request ends.
    QList<QByteArray> m_headerLines;
    QByteArray m_body;
    qsizetype m_chunkOffset = 0;
    int m_statusCode = 0;
    Error m_error = Error::None;
    QString m_errorText;
    // The request of Execute while it runs.
    std::shared_ptr<Transfer> m_running;
    // Shared with each Transfer, so it outlives a request still running.
    std::shared_ptr<ConnectionCache> m_connections;
};
