#include "UrlCompletion.h"

// Not built yet.
QString CompleteURL(QString Domain, QString Link) { return Domain + Link; }
bool IsAbsoluteLink(const QString &link) { const int p = link.indexOf(QLatin1String("://")) + 1; return p >= 4 && p <= 6; }
QString JoinLink(const QString &baseUrl, const QString &link) { return CompleteURL(QString(), baseUrl + link); }
QString DecodeLinkAmpersands(QString link) { return link; }
QString LinkPath(const QString &link) { return link; }
QString LinkOrigin(const QString &link) { return QString(); }
