#include "UrlCompletion.h"

#include "platform/Inet.h"

#include <QStringDecoder>

#include <cctype>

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

// The byte that the escape "%XY" at `at` stands for; -1 when there is none there.
int escapedByte(const QByteArray &text, qsizetype at)
{
    if (at + 2 >= text.size() || text.at(at) != '%' || !std::isxdigit(uchar(text.at(at + 1)))
        || !std::isxdigit(uchar(text.at(at + 2))))
        return -1;
    return uchar(QByteArray::fromHex(text.mid(at + 1, 2)).at(0));
}

// Encoded text as a request carries it (only ASCII), with each escaped UTF-8
// sequence of a character beyond ASCII shown as that character; every other
// escape stays as it is, so "%2F" is never taken for a "/".
QString readableAsSent(const QByteArray &encoded)
{
    QString out;
    out.reserve(encoded.size());
    qsizetype at = 0;
    while (at < encoded.size()) {
        const int lead = escapedByte(encoded, at);
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        QByteArray sequence;
        for (int i = 0; i < length; ++i) {
            const int byte = escapedByte(encoded, at + 3 * i);
            if (byte < 0x80 || (i > 0 && byte >= 0xC0))
                break;
            sequence.append(char(byte));
        }
        if (length > 0 && sequence.size() == length) {
            QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            const QString character = utf8.decode(sequence);
            if (!utf8.hasError()) {
                out += character;
                at += 3 * length;
                continue;
            }
        }
        out += QLatin1Char(encoded.at(at));
        ++at;
    }
    return out;
}

// "scheme://host", and ":port" when the port is not the scheme's own.
QString authorityAsSent(const Inet::Site &site)
{
    const int ownPort = site.scheme == QLatin1String("https") ? 443 : 80;
    QString out = site.scheme + QLatin1String("://") + site.host;
    if (site.port != ownPort)
        out += QLatin1Char(':') + QString::number(site.port);
    return out;
}

// Characters that a request carries in a path or a query as they are: a text
// made of them alone needs no reading.
bool carriedAsItIs(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool alnum = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!alnum && !QStringView(u"-._~/?*$=&;,:+!@'()").contains(c))
            return false;
    }
    return true;
}

// The request target of an http or https link that its reading leaves as it
// stands: a plain host (letters, digits, "." and "-", a port), then a path
// and query of characters a request carries as they are, without a "." or
// ".." segment. Nothing when the link needs the transfer's reading. Links
// found on pages are nearly all of this kind; they cost no reading.
std::optional<QString> targetAsWritten(const QString &link)
{
    qsizetype at = -1;
    if (link.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        at = 7;
    else if (link.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        at = 8;
    const qsizetype slash = at < 0 ? -1 : link.indexOf(QLatin1Char('/'), at);
    if (slash < 0)
        return std::nullopt;
    for (qsizetype i = at; i < slash; ++i) {
        const char16_t u = link.at(i).unicode();
        const bool alnum = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!alnum && u != u'.' && u != u'-' && u != u':')
            return std::nullopt;
    }
    const QStringView target = QStringView(link).mid(slash);
    if (!carriedAsItIs(target))
        return std::nullopt;
    const qsizetype query = target.indexOf(u'?');
    for (const QStringView segment : target.left(query < 0 ? target.size() : query).split(u'/'))
        if (segment == u"." || segment == u"..")
            return std::nullopt;
    return target.toString();
}

// The request target of link as sent, percent-encoded UTF-8 shown as its
// characters; empty when the transfer would not fetch the link.
QString targetAsSent(const QString &link)
{
    if (const std::optional<QString> target = targetAsWritten(link))
        return Inet::SiteOf(link) ? *target : QString();
    return readableAsSent(Inet::RequestTargetOf(link));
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

QString LinkAsSent(const QString &link)
{
    const std::optional<Inet::Site> site = Inet::SiteOf(link);
    const QString target = site ? targetAsSent(link) : QString();
    return target.isEmpty() ? QString() : authorityAsSent(*site) + target;
}

QString LinkPathAsSent(const QString &link)
{
    return LinkPath(link).isEmpty() ? QString() : targetAsSent(link);
}

QString PathTextAsSent(const QString &text)
{
    if (carriedAsItIs(text))
        return text;
    // The text read as the rest of an address after its first "/".
    static const QByteArray kBefore("http://h/");
    const std::optional<Inet::Target> target = Inet::TargetOf(QString::fromLatin1(kBefore) + text);
    if (!target || !target->request.startsWith(kBefore))
        return text;
    return readableAsSent(target->request.mid(kBefore.size()));
}

bool NamesOtherScheme(const QString &link)
{
    const QString trimmed = link.trimmed();
    if (!IsAbsoluteLink(trimmed))
        return false;
    // A scheme is a letter, then letters, digits, "+", "-" and ".".
    const QString scheme = trimmed.left(trimmed.indexOf(kSchemeMark)).toLower();
    for (qsizetype i = 0; i < scheme.size(); ++i) {
        const char16_t u = scheme.at(i).unicode();
        const bool letter = u >= u'a' && u <= u'z';
        const bool other = (u >= u'0' && u <= u'9') || u == u'+' || u == u'-' || u == u'.';
        if (!letter && (i == 0 || !other))
            return false;
    }
    return scheme != QLatin1String("http") && scheme != QLatin1String("https");
}

QString LiteralHostPart(const QString &link)
{
    const qsizetype slashes = link.indexOf(QLatin1String("//"));
    if (slashes < 0)
        return QString();
    const qsizetype start = slashes + 2;
    qsizetype end = start;
    while (end < link.size() && link.at(end) != u'/' && link.at(end) != u'\\' && link.at(end) != u'?'
           && link.at(end) != u'#')
        ++end;
    const QString authority = link.mid(start, end - start);
    return authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
}
