// Making the links of a page absolute, as the crawler queues, files and
// excludes them.
//
// CompleteURL normalises a path segment by segment: "." segments go, ".."
// removes the segment before it (never above the root), an empty segment (two
// slashes in a row) goes back to the root. Queries and fragments are path
// characters like any other. JoinLink builds what CompleteURL is fed for one
// link found on a page, with three mends of the plain "page/../link" join: a
// link that begins with "?" replaces only the base's query, a link that begins
// with "//" takes the base's scheme, and the base's own query and fragment
// never take part in a join.
#pragma once

#include <QString>

// The normalised form of Link; Domain goes in front unless Link is absolute
// (its first "://" at position 4, 5 or 6, counted from 1).
QString CompleteURL(QString Domain, QString Link);

// True when the first "://" of link stands at position 4, 5 or 6.
bool IsAbsoluteLink(const QString &link);

// The absolute form of link found on the page whose final address is baseUrl.
QString JoinLink(const QString &baseUrl, const QString &link);

// The text of url before its first "?" or "#": the address without its query
// and fragment.
QString WithoutQueryAndFragment(const QString &url);

// "&amp;" and "&#38;" in a link taken from a page become "&".
QString DecodeLinkAmpersands(QString link);

// The part of a completed link from the first "/" after its "//" to its end;
// empty when there is none.
QString LinkPath(const QString &link);

// The link as a request for it is sent: its scheme, "://", the host as the
// request contacts it (":" and the port when it is not the scheme's own) and
// the request target (Inet::RequestTargetOf: unreserved characters decoded,
// dot segments removed), with percent-encoded UTF-8 shown as its characters so
// that case is ignored for every letter. Empty for a link the transfer would
// not fetch. The path lock judges this text.
QString LinkAsSent(const QString &link);

// The request target of LinkAsSent (path and query, as sent); empty when
// LinkPath(link) is, or when the transfer would not fetch the link. The
// robots.txt rules judge this text.
QString LinkPathAsSent(const QString &link);

// Text that stands in a path, such as a robots.txt rule, as a request carries
// it: percent-encoded unreserved characters decoded, characters a request
// encodes encoded, UTF-8 shown as in LinkAsSent. Dot segments stay: the text
// is matched inside a path, not fetched.
QString PathTextAsSent(const QString &text);

// True when link names a scheme other than http and https before its "://"
// (ftp://, file://, ...): the transfer refuses it, and its tests read its text.
bool NamesOtherScheme(const QString &link);

// The host part of a link's text: after its "//", up to its path (or a "\"),
// query or fragment, without a user name and password.
QString LiteralHostPart(const QString &link);

// "scheme://host:port" of the site a fetch of link contacts, as the transfer
// reads the link (Inet::SiteOf): the scheme and host in small letters, the
// port spelled out; empty for a link the transfer would not fetch.
QString LinkOrigin(const QString &link);
