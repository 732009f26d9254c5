#include "UrlCompletion.h"

#include "platform/Inet.h"

namespace {

const QLatin1String kSchemeMark("://");

// Position, counted from 1, of the first "://" in text; 0 when there is none.
int schemeMarkPosition(const QString &text)
{
    return int(text.indexOf(kSchemeMark)) + 1;
}

// A "://" at position 4, 5 or 6 ends a scheme ("ftp", "http", "https"); one
// further on belongs to a path or a query.
bool endsScheme(int schemeMark)
{
    return schemeMark >= 4 && schemeMark <= 6;
}

} // namespace

QString CompleteURL(QString Domain, QString Link)
{
    if (Link.isEmpty())
        return Domain;

    // An absolute link brings its own scheme and host; only the rest is a path.
    const int p = schemeMarkPosition(Link);
    if (endsScheme(p)) {
        const qsizetype q = Link.indexOf(QLatin1Char('/'), p + 2);
        if (q < 0)
            return Link; // a scheme and a host only: no slash is added
        Domain = Link.left(q);
        Link.remove(0, q);
    }

    QString path;
    path.reserve(Link.size() + 1);
    qsizetype lastSeparator = -1;
    int dots = 0;
    bool afterColon = false;
    for (qsizetype k = 0; k < Link.size(); ++k) {
        const QChar c = Link.at(k);
        if (c == u'.') {
            ++dots;
            afterColon = false;
        } else if (c == u':') {
            afterColon = true;
        } else if (c == u'/') {
            if (afterColon) {
                // The "//" of a "://" inside the path is ordinary text.
                dots = 0;
                continue;
            }
            const QStringView segment = QStringView(Link).mid(lastSeparator + 1, k - lastSeparator - 1);
            if (dots == 0 && segment.isEmpty()) {
                path.clear(); // two slashes in a row go back to the root
            } else if (dots == 1 && segment == u".") {
                // "." names the folder itself
            } else if (dots == 2 && segment == u"..") {
                const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
                path.truncate(cut < 0 ? 0 : cut); // never above the root
            } else {
                path += QLatin1Char('/');
                path += segment;
            }
            lastSeparator = k;
            dots = 0;
        } else {
            afterColon = false;
            dots = 0;
        }
    }
    path += QLatin1Char('/');
    path += QStringView(Link).mid(lastSeparator + 1); // a last "." or ".." stays as it is
    return Domain + path;
}

bool IsAbsoluteLink(const QString &link)
{
    return endsScheme(schemeMarkPosition(link));
}

QString JoinLink(const QString &baseUrl, const QString &link)
{
    if (IsAbsoluteLink(link))
        return CompleteURL(QString(), link);

    // The page's own query and fragment never take part: a folder name in a
    // query ("list.php?dir=a/b") is no folder of the page.
    QString base = WithoutQueryAndFragment(baseUrl);

    if (link.startsWith(QLatin1String("//"))) {
        // A link without scheme takes the page's; a page without one is read as http.
        const int p = schemeMarkPosition(base);
        const QString scheme = endsScheme(p) ? base.left(p - 1) : QStringLiteral("http");
        return CompleteURL(QString(), scheme + QLatin1Char(':') + link);
    }

    if (link.startsWith(QLatin1Char('?'))) {
        // A query alone replaces the page's query and keeps the page.
        if (IsAbsoluteLink(base) && base.indexOf(QLatin1Char('/'), schemeMarkPosition(base) + 2) < 0)
            base += QLatin1Char('/');
        return CompleteURL(QString(), base + link);
    }

    if (base.endsWith(QLatin1Char('/')))
        return CompleteURL(QString(), base + link);
    // "/../" removes the page's own file name, and a link that starts with "/"
    // makes "//", which goes back to the root of the host.
    return CompleteURL(QString(), base + QLatin1String("/../") + link);
}

QString WithoutQueryAndFragment(const QString &url)
{
    for (qsizetype i = 0; i < url.size(); ++i) {
        const QChar c = url.at(i);
        if (c == u'?' || c == u'#')
            return url.left(i);
    }
    return url;
}

QString DecodeLinkAmpersands(QString link)
{
    static const QLatin1String kAmp("&amp;");
    static const QLatin1String kNumeric("&#38;");
    qsizetype i = link.indexOf(QLatin1Char('&'));
    if (i < 0)
        return link;
    // One pass from left to right: "&amp;amp;" becomes "&amp;", as a browser reads it.
    QString out;
    out.reserve(link.size());
    out += QStringView(link).left(i);
    while (i < link.size()) {
        const QStringView rest = QStringView(link).mid(i);
        if (rest.startsWith(kAmp)) {
            out += QLatin1Char('&');
            i += kAmp.size();
        } else if (rest.startsWith(kNumeric)) {
            out += QLatin1Char('&');
            i += kNumeric.size();
        } else {
            out += link.at(i);
            ++i;
        }
    }
    return out;
}

QString LinkPath(const QString &link)
{
    const qsizetype marks = link.indexOf(QLatin1String("//"));
    const qsizetype slash = link.indexOf(QLatin1Char('/'), marks < 0 ? 1 : marks + 2);
    return slash < 0 ? QString() : link.mid(slash);
}

QString LinkOrigin(const QString &link)
{
    const std::optional<Inet::Site> site = Inet::SiteOf(link);
    return site ? site->Origin() : QString();
}
