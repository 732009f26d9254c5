#include "Inet.h"

#include "TextFile.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <curl/curl.h>

#include <QElapsedTimer>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// How long a waiting transfer sleeps before it looks at its cancel flag (and
// whether it has stalled) again; Cancel() wakes it at once, so this only
// bounds a missed wake-up and how late a stall is noticed.
constexpr int kPollMs = 200;
// The stall check remembers how much had arrived at most this often: enough
// to place a span's start within a fraction of a second, few enough entries
// for a fast transfer of many minutes.
constexpr qint64 kStallSampleMs = 50;
// A body taken by GetChunk is dropped from the front of the buffer once this
// much (and at least half of it) has been taken, so taking stays linear.
constexpr qsizetype kCompactBytes = 1 << 20;

// --- Text of a body -------------------------------------------------------

// Decodes by a charset label; false when the label names no known encoding.
bool decodeByLabel(const QByteArray &label, const QByteArray &body, QString &text)
{
    const QByteArray name = label.trimmed().toLower();
    if (name.isEmpty())
        return false;
    if (name == "utf-8" || name == "utf8" || name == "unicode-1-1-utf-8") {
        text = QString::fromUtf8(body);
        return true;
    }
    // Pages that say Latin-1 or ASCII are written in Windows-1252 in practice;
    // browsers read them so.
    static const QList<QByteArray> western = {
        "windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1", "iso_8859-1", "iso88591",
        "latin1", "l1", "us-ascii", "ascii", "ansi_x3.4-1968", "cp819", "ibm819", "iso-ir-100",
    };
    if (western.contains(name)) {
        text = TextFile::FromWindows1252(body);
        return true;
    }
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        return false;
    text = decoder.decode(body);
    return true;
}

QByteArray charsetOfContentType(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts.at(i).trimmed();
        const qsizetype eq = part.indexOf('=');
        if (eq <= 0 || part.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = part.mid(eq + 1).trimmed();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value.trimmed();
    }
    return {};
}

// <meta charset="x"> or <meta http-equiv="Content-Type" content="text/html; charset=x">.
QByteArray charsetOfMeta(const QByteArray &start)
{
    static const QRegularExpression meta(
        QStringLiteral(R"(<meta\b[^>]*?charset\s*=\s*["']?\s*([A-Za-z0-9_.:+-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = meta.match(QString::fromLatin1(start));
    if (!m.hasMatch())
        return {};
    const QByteArray label = m.captured(1).toLatin1().toLower();
    // A page that could be read far enough to find its meta tag is not UTF-16.
    if (label.startsWith("utf-16"))
        return "utf-8";
    return label;
}

QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    // A byte-order mark outranks every declaration, as in browsers.
    if (body.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(body.mid(3));
    if (body.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(body.mid(2));
    if (body.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(body.mid(2));
    QString text;
    if (decodeByLabel(charsetOfContentType(contentType), body, text))
        return text;
    if (decodeByLabel(charsetOfMeta(body.left(Inet::kMetaScanBytes)), body, text))
        return text;
    if (TextFile::IsValidUtf8(body))
        return QString::fromUtf8(body);
    return TextFile::FromWindows1252(body);
}

// Header lines are bytes; the rare non-ASCII value is read as a body without charset.
QString headerText(const QByteArray &line)
{
    return TextFile::IsValidUtf8(line) ? QString::fromUtf8(line) : TextFile::FromWindows1252(line);
}

// The value of the first header `name` (case ignored); the first line is the status line.
QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// --- Addresses ------------------------------------------------------------

struct Address {
    QString url;       // as the caller gave it, with "http://" put in front when it had no scheme
    QString host;      // for RemoteHost
    Inet::Target target; // where the request goes and what it sends
    Inet::Error error = Inet::Error::None;
    QString errorText;
};

// The host as the request names it: small letters, an international name in
// its ASCII form, an IPv6 address in brackets.
QString hostAsSent(const QUrl &url)
{
    const QString host = url.host(QUrl::EncodeUnicode).toLower();
    return host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

// True when libcurl reads the same scheme, host and port in what is sent. It
// reads the address itself once more when the request starts; an address it
// would read otherwise (a host we did not see) is not ours to send.
bool libcurlReadsTheSame(const Inet::Target &target)
{
    CURLU *parsed = curl_url();
    if (!parsed)
        return false;
    bool same = false;
    char *scheme = nullptr;
    char *host = nullptr;
    char *port = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, target.request.constData(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK
        && curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
        && curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK
        && curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        same = QString::fromLatin1(scheme).compare(target.scheme, Qt::CaseInsensitive) == 0
               && QString::fromLatin1(host).compare(target.host, Qt::CaseInsensitive) == 0
               && QByteArray(port) == QByteArray::number(target.port);
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(parsed);
    return same;
}

Address parseAddress(const QString &input)
{
    Address a;
    const QString trimmed = input.trimmed();
    if (trimmed.isEmpty()) {
        a.error = Inet::Error::BadUrl;
        a.errorText = QStringLiteral("No address given");
        return a;
    }
    // "name:" begins a scheme unless a port number follows ("localhost:8080/x").
    static const QRegularExpression schemePrefix(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(.?)"));
    const QRegularExpressionMatch m = schemePrefix.match(trimmed);
    const bool hasScheme = m.hasMatch() && !(m.captured(2).size() == 1 && m.captured(2).at(0).isDigit());
    a.url = hasScheme ? trimmed : QStringLiteral("http://") + trimmed;
    const QUrl url(a.url, QUrl::TolerantMode);
    a.host = url.host();
    const QString scheme = hasScheme ? m.captured(1).toLower() : QStringLiteral("http");
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        a.error = Inet::Error::Refused;
        a.errorText = QStringLiteral("Only http and https addresses are fetched: ") + trimmed;
        return a;
    }
    Inet::Target &target = a.target;
    if (url.isValid() && !url.host().isEmpty()) {
        target.scheme = scheme;
        target.host = hostAsSent(url);
        target.port = url.port(scheme == QLatin1String("https") ? 443 : 80);
        target.request = url.toEncoded(QUrl::RemoveFragment);
        if (url.hasFragment())
            target.fragment = '#' + url.fragment(QUrl::FullyEncoded).toLatin1();
    }
    if (target.host.isEmpty() || target.port < 1 || target.port > 65535 || !libcurlReadsTheSame(target)) {
        a.target = Inet::Target();
        a.error = Inet::Error::BadUrl;
        a.errorText = QStringLiteral("Not a valid address: ") + trimmed;
        return a;
    }
    return a;
}

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

// --- Handles kept between requests ----------------------------------------

// The component's transfer handle, with the multi handle that drives it and a
// libcurl share of the connection and host-name caches. Each request resets
// the transfer handle and sets all its options again, so nothing of one
// request but its open connections and looked-up names (and no cookie: see
// run()) reaches the next, and no handle is made or destroyed per request. The
// requests of one component run one at a time, but Execute runs them on
// another thread than OpenURL, so the share is locked as libcurl asks.
struct Inet::ConnectionCache {
    CURLSH *share = nullptr;
    CURLM *multi = nullptr;
    CURL *easy = nullptr;
    std::mutex locks[CURL_LOCK_DATA_LAST];

    ConnectionCache() : share(curl_share_init()), multi(curl_multi_init()), easy(curl_easy_init())
    {
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    ~ConnectionCache()
    {
        // The transfer handle uses the share, so it goes first.
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        curl_share_cleanup(share);
    }
    ConnectionCache(const ConnectionCache &) = delete;
    ConnectionCache &operator=(const ConnectionCache &) = delete;

    static void lock(CURL *, curl_lock_data data, curl_lock_access, void *user)
    {
        static_cast<ConnectionCache *>(user)->locks[data].lock();
    }
    static void unlock(CURL *, curl_lock_data data, void *user)
    {
        static_cast<ConnectionCache *>(user)->locks[data].unlock();
    }
};

// --- One request ----------------------------------------------------------

struct Inet::Transfer {
    // What is asked; set before the transfer starts, not changed after.
    QByteArray url;
    QByteArray method = "GET";
    QByteArray data;
    QList<QByteArray> extraHeaders;
    long timeoutMs = kDefaultRequestTimeout * 1000L;
    TimeoutMode timeoutMode = TimeoutMode::WholeRequest;
    std::shared_ptr<ConnectionCache> connections;

    // What arrives; written only by the transfer, read after `done`.
    QList<QByteArray> headers;
    QByteArray finalUrl; // set only when a redirect was followed
    // Body bytes so far, for the stall check: header lines and interim
    // answers are no progress. Whether anything (a header line) arrived at all.
    qint64 bodyArrived = 0;
    bool anythingArrived = false;

    // The body, shared with the caller while the request runs (under bodyLock):
    // what has arrived and not been taken yet begins at `bodyTaken`.
    std::mutex bodyLock;
    QByteArray body;
    qsizetype bodyTaken = 0;
    qint64 bodyTotal = 0; // every byte of this answer's body, taken or not
    // The headers of the answer whose body has begun (none before it has).
    QList<QByteArray> startedHeaders;
    bool bodyStarted = false;
    int status = 0;
    Error error = Error::None;
    QString errorText;
    bool tooLarge = false;

    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    // Progress of the body, for a caller that shows it while the request runs.
    std::atomic<qint64> received{0};
    std::atomic<qint64> expected{0};
    std::thread thread;

    ~Transfer()
    {
        if (thread.joinable())
            thread.join();
    }

    void run();
    // `connections` outlives the Transfer, so Cancel() can wake it safely.
    void wake() { curl_multi_wakeup(connections->multi); }

    // The next `size` bytes of the body once they have all arrived, else nothing.
    QByteArray takeWhole(qsizetype size)
    {
        const std::lock_guard lock(bodyLock);
        if (body.size() - bodyTaken < size)
            return {};
        QByteArray chunk = body.mid(bodyTaken, size);
        bodyTaken += size;
        if (bodyTaken >= kCompactBytes && bodyTaken * 2 >= body.size()) {
            body.remove(0, bodyTaken);
            bodyTaken = 0;
        }
        return chunk;
    }
    QList<QByteArray> headersOfBody()
    {
        const std::lock_guard lock(bodyLock);
        return startedHeaders;
    }
    // What has arrived and not been taken, once the transfer has ended.
    QByteArray restOfBody()
    {
        body.remove(0, bodyTaken);
        bodyTaken = 0;
        return std::move(body);
    }
};

namespace {
// Whether a transfer has stalled: less than kStallBytes of the body arrived in
// the last `spanMs`. `seen` holds, oldest first, how much had arrived at
// earlier moments (ms since the start, bytes); it begins with {0, 0}.
bool hasStalled(std::deque<std::pair<qint64, qint64>> &seen, qint64 nowMs, qint64 arrived, long spanMs)
{
    if (arrived != seen.back().second && nowMs - seen.back().first >= kStallSampleMs)
        seen.emplace_back(nowMs, arrived);
    const qint64 spanStart = nowMs - spanMs;
    if (spanStart < 0)
        return false;
    // The front becomes the last moment at or before the span's start.
    while (seen.size() >= 2 && seen[1].first <= spanStart)
        seen.pop_front();
    return arrived - seen.front().second < Inet::kStallBytes;
}
} // namespace

static size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Inet::Transfer *>(user);
    const size_t bytes = size * count;
    t->anythingArrived = true;
    QByteArray line(data, qsizetype(bytes));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // Each response (a redirect, an interim 100) starts again: only the last one counts.
    if (line.startsWith("HTTP/")) {
        t->headers.clear();
        const std::lock_guard lock(t->bodyLock);
        t->body.clear();
        t->bodyTaken = 0;
        t->bodyTotal = 0;
        t->startedHeaders.clear();
        t->bodyStarted = false;
    }
    if (!line.isEmpty())
        t->headers.append(line);
    return bytes;
}

static size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Inet::Transfer *>(user);
    const size_t bytes = size * count;
    t->anythingArrived = true;
    t->bodyArrived += qint64(bytes);
    const std::lock_guard lock(t->bodyLock);
    if (t->bodyTotal + qint64(bytes) > Inet::kMaxBodyBytes) {
        t->tooLarge = true;
        return 0; // anything but `bytes` ends the transfer
    }
    if (!t->bodyStarted) {
        t->startedHeaders = t->headers;
        t->bodyStarted = true;
    }
    t->body.append(data, qsizetype(bytes));
    t->bodyTotal += qint64(bytes);
    return bytes;
}

static int onProgress(void *user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Inet::Transfer *>(user);
    t->received.store(qint64(now));
    t->expected.store(qint64(total));
    return 0;
}

void Inet::Transfer::run()
{
    CURL *easy = connections->easy;
    CURLM *multi = connections->multi;
    curl_easy_reset(easy); // every option back to its default; connections and names stay
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist *headerList = nullptr;
    for (const QByteArray &h : extraHeaders)
        headerList = curl_slist_append(headerList, h.constData());

    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_DEFAULT_PROTOCOL, "http");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(kMaxRedirects));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A stalled file transfer is ended below, by the same clock that ends a cancelled one.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMode == TimeoutMode::WholeRequest ? timeoutMs : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Cookies live only through the redirects of this one request, so a site that
    // sets one and redirects to itself is not a loop; nothing is kept afterwards.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL"); // the handle keeps the last request's cookies
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(easy, CURLOPT_SHARE, connections->share);
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(data.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, data.constData());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    CURLcode result = CURLE_OK;
    curl_multi_add_handle(multi, easy);
    int running = 1;
    bool stalled = false;
    QElapsedTimer clock;
    clock.start();
    std::deque<std::pair<qint64, qint64>> seen{{0, 0}};
    while (!cancel.load()) {
        const CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            qstrncpy(errorBuffer, curl_multi_strerror(mc), sizeof errorBuffer);
            break;
        }
        if (running == 0)
            break;
        if (timeoutMode == TimeoutMode::Stall && hasStalled(seen, clock.elapsed(), bodyArrived, timeoutMs)) {
            stalled = true;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
    int left = 0;
    while (CURLMsg *msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy)
            result = msg->data.result;
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    long redirects = 0;
    char *effective = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects) == CURLE_OK && redirects > 0
        && curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        finalUrl = QByteArray(effective);
    curl_multi_remove_handle(multi, easy);

    const QString detail = errorBuffer[0] ? QString::fromLocal8Bit(errorBuffer)
                                          : QString::fromLatin1(curl_easy_strerror(result));
    if (cancel.load()) {
        error = Error::Cancelled;
        errorText = QStringLiteral("The request was cancelled");
    } else if (stalled) {
        error = Error::TimedOut;
        errorText = !anythingArrived ? QStringLiteral("No answer within %1 seconds").arg(timeoutMs / 1000)
                                     : QStringLiteral("Less than %1 bytes of the body arrived in %2 seconds")
                                           .arg(kStallBytes)
                                           .arg(timeoutMs / 1000);
    } else if (tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        error = Error::TooLarge;
        errorText = QStringLiteral("The answer is larger than %1 bytes").arg(kMaxBodyBytes);
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
        error = Error::TimedOut;
        errorText = QStringLiteral("No complete answer within %1 seconds").arg(timeoutMs / 1000);
    } else if (result == CURLE_UNSUPPORTED_PROTOCOL) {
        error = Error::Refused;
        errorText = detail;
    } else if (result == CURLE_URL_MALFORMAT) {
        error = Error::BadUrl;
        errorText = detail;
    } else if (result != CURLE_OK) {
        error = Error::Failed;
        errorText = detail;
    }
    status = int(code);

    // The handle points at this request's buffers and header list: it lets go
    // of them before they go.
    curl_easy_reset(easy);
    curl_slist_free_all(headerList);
    done.store(true);
}

// --- The component --------------------------------------------------------

Inet::Inet()
{
    initCurlOnce();
    m_connections = std::make_shared<ConnectionCache>();
}

Inet::~Inet()
{
    Cancel();
}

int Inet::RequestTimeout() const
{
    return m_requestTimeout;
}

void Inet::setRequestTimeout(int seconds)
{
    if (seconds >= 1)
        m_requestTimeout = seconds;
}

QString Inet::URL() const
{
    return m_url;
}

void Inet::setURL(const QString &url)
{
    m_url = url;
    m_finalUrl = url;
    m_remoteHost = parseAddress(url).host;
}

QString Inet::RemoteHost() const
{
    return m_remoteHost;
}

QString Inet::Site::Origin() const
{
    return scheme + QLatin1String("://") + host + QLatin1Char(':') + QString::number(port);
}

std::optional<Inet::Target> Inet::TargetOf(const QString &url)
{
    initCurlOnce();
    Address address = parseAddress(url);
    if (address.error != Error::None)
        return std::nullopt;
    return std::move(address.target);
}

namespace {
// How many readings of address beginnings a thread keeps; a crawl meets few sites.
constexpr qsizetype kKeptSiteReadings = 1024;

// The "http://host:port" or "https://host" that `url` begins with when its
// authority is plain (see SiteOf); empty otherwise.
QStringView plainBeginning(QStringView url)
{
    qsizetype at = 0;
    if (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        at = 7;
    else if (url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        at = 8;
    else
        return {};
    const qsizetype hostStart = at;
    bool inPort = false;
    for (; at < url.size() && url.at(at) != QLatin1Char('/'); ++at) {
        const char16_t c = url.at(at).unicode();
        const bool digit = c >= u'0' && c <= u'9';
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (inPort ? !digit : !(digit || letter || c == u'.' || c == u'-')) {
            if (c != u':' || inPort || at == hostStart)
                return {};
            inPort = true;
        }
    }
    return url.left(at);
}
} // namespace

std::optional<Inet::Site> Inet::SiteOf(const QString &url)
{
    const QStringView beginning = plainBeginning(QStringView(url).trimmed());
    if (beginning.isEmpty())
        return TargetOf(url);
    thread_local QHash<QString, std::optional<Site>> readings;
    const QString key = beginning.toString();
    if (const auto known = readings.constFind(key); known != readings.constEnd())
        return *known;
    if (readings.size() >= kKeptSiteReadings)
        readings.clear();
    std::optional<Site> site;
    if (const std::optional<Target> target = TargetOf(key + QLatin1Char('/')))
        site = *target;
    readings.insert(key, site);
    return site;
}

QByteArray Inet::RequestTargetOf(const QString &url)
{
    const std::optional<Target> target = TargetOf(url);
    CURLU *parsed = target ? curl_url() : nullptr;
    if (!parsed)
        return {};
    QByteArray requestTarget;
    char *path = nullptr;
    char *query = nullptr;
    // libcurl reads the address of a request with these flags, then sends its
    // path and, when the address has one (an empty one too), "?" and its query.
    if (curl_url_set(parsed, CURLUPART_URL, target->request.constData(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME)
            == CURLUE_OK
        && curl_url_get(parsed, CURLUPART_PATH, &path, 0) == CURLUE_OK) {
        requestTarget = path;
        if (curl_url_get(parsed, CURLUPART_QUERY, &query, 0) == CURLUE_OK && query)
            requestTarget += '?' + QByteArray(query);
    }
    curl_free(path);
    curl_free(query);
    curl_url_cleanup(parsed);
    return requestTarget;
}

// Clears the last response and checks the address; null when the request cannot start.
std::shared_ptr<Inet::Transfer> Inet::prepare(const QString &url)
{
    collect();
    if (m_running) {
        // The request in hand goes on; its answer replaces this error when it ends.
        m_error = Error::Busy;
        m_errorText = QStringLiteral("A request is still executing");
        return nullptr;
    }
    m_headerLines.clear();
    m_body.clear();
    m_chunkOffset = 0;
    m_statusCode = 0;
    m_error = Error::None;
    m_errorText.clear();

    const Address address = parseAddress(url);
    m_url = address.url;
    m_remoteHost = address.host;
    m_finalUrl = m_url;
    if (address.error != Error::None) {
        m_error = address.error;
        m_errorText = address.errorText;
        return nullptr;
    }
    auto transfer = std::make_shared<Transfer>();
    transfer->url = address.target.request;
    transfer->timeoutMs = m_requestTimeout * 1000L;
    transfer->timeoutMode = m_timeoutMode;
    transfer->connections = m_connections;
    return transfer;
}

QString Inet::OpenURL(const QString &url)
{
    const QByteArray body = OpenURLBytes(url);
    if (m_error != Error::None)
        return QString();
    return decodeBody(body, headerValue(m_headerLines, "Content-Type"));
}

QByteArray Inet::OpenURLBytes(const QString &url)
{
    const std::shared_ptr<Transfer> transfer = prepare(url);
    if (!transfer)
        return QByteArray();
    transfer->run();
    adopt(*transfer);
    // The body is the caller's now; GetChunk serves only Execute.
    QByteArray body;
    body.swap(m_body);
    return body;
}

bool Inet::Execute(const QString &url, const QString &operation, const QByteArray &data,
                   const QString &extraHeaders)
{
    const QString method = operation.trimmed().toUpper();
    const std::shared_ptr<Transfer> transfer = prepare(url.isEmpty() ? m_url : url);
    if (!transfer)
        return false;
    if (method != QLatin1String("GET") && method != QLatin1String("HEAD") && method != QLatin1String("POST")) {
        m_error = Error::BadOperation;
        m_errorText = QStringLiteral("Unknown operation: ") + operation;
        return false;
    }
    transfer->method = method.toLatin1();
    transfer->data = data;
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
    for (const QString &line : extraHeaders.split(lineBreaks, Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            transfer->extraHeaders.append(line.toUtf8());
    m_running = transfer;
    transfer->thread = std::thread([raw = transfer.get()] { raw->run(); });
    return true;
}

// Takes over the answer of a background request that has ended.
void Inet::collect()
{
    if (!m_running || !m_running->done.load())
        return;
    m_running->thread.join();
    const std::shared_ptr<Transfer> done = std::move(m_running);
    adopt(*done);
}

void Inet::adopt(Transfer &done)
{
    m_chunkOffset = 0;
    if (done.error == Error::None) {
        m_headerLines = std::move(done.headers);
        m_body = done.restOfBody();
        if (!done.finalUrl.isEmpty())
            m_finalUrl = QString::fromUtf8(done.finalUrl);
        m_statusCode = done.status;
        m_error = Error::None;
        m_errorText.clear();
    } else {
        m_headerLines.clear();
        m_body.clear();
        m_statusCode = 0;
        m_error = done.error;
        m_errorText = done.errorText;
    }
}

bool Inet::StillExecuting()
{
    collect();
    return m_running != nullptr;
}

void Inet::Cancel()
{
    if (!m_running)
        return;
    m_running->cancel.store(true);
    m_running->wake();
    m_running->thread.join();
    const std::shared_ptr<Transfer> done = std::move(m_running);
    adopt(*done);
}

qint64 Inet::BytesReceived() const
{
    return m_running ? m_running->received.load() : 0;
}

qint64 Inet::BytesExpected() const
{
    return m_running ? m_running->expected.load() : 0;
}

QList<QByteArray> Inet::currentHeaderLines() const
{
    return m_running ? m_running->headersOfBody() : m_headerLines;
}

QString Inet::GetHeader()
{
    collect();
    const QList<QByteArray> headerLines = currentHeaderLines();
    QStringList lines;
    lines.reserve(headerLines.size());
    for (const QByteArray &line : headerLines)
        lines.append(headerText(line));
    return lines.join(QStringLiteral("\r\n"));
}

QString Inet::GetHeader(const QString &name)
{
    collect();
    return headerText(headerValue(currentHeaderLines(), name.trimmed().toLatin1()));
}

QByteArray Inet::GetChunk(int size)
{
    collect();
    if (size <= 0)
        return QByteArray();
    if (m_running)
        return m_running->takeWhole(size);
    if (m_chunkOffset >= m_body.size())
        return QByteArray();
    const QByteArray chunk = m_body.mid(m_chunkOffset, size);
    m_chunkOffset += chunk.size();
    if (m_chunkOffset >= m_body.size()) {
        m_body.clear();
        m_chunkOffset = 0;
    }
    return chunk;
}

int Inet::StatusCode()
{
    collect();
    return m_statusCode;
}

Inet::Error Inet::LastError()
{
    collect();
    return m_error;
}

QString Inet::LastErrorText()
{
    collect();
    return m_errorText;
}
