#include "DownloadName.h"

#include "UrlCompletion.h"

#include "platform/TextFile.h"

namespace {

const QLatin1String kFallbackName("download");

// The path of the address without its query and fragment: from the first "/"
// after the host of an address with a scheme, else the whole text.
QString addressPath(const QString &address)
{
    const QString path = WithoutQueryAndFragment(address);
    const qsizetype scheme = path.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return path;
    const qsizetype slash = path.indexOf(QLatin1Char('/'), scheme + 3);
    return slash < 0 ? QString() : path.mid(slash);
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// "%XX" as the byte XX; a "%" without two hex digits stays as it is.
QByteArray percentDecoded(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8.at(i) == '%' && i + 2 < utf8.size() && hexValue(uchar(utf8.at(i + 1))) >= 0
            && hexValue(uchar(utf8.at(i + 2))) >= 0) {
            out += char(hexValue(uchar(utf8.at(i + 1))) * 16 + hexValue(uchar(utf8.at(i + 2))));
            i += 2;
        } else {
            out += utf8.at(i);
        }
    }
    return out;
}

} // namespace

QString DownloadFileName(const QString &address)
{
    const QString path = addressPath(address);
    const QStringView segment = QStringView(path).mid(path.lastIndexOf(u'/') + 1);
    QString decoded = TextFile::DecodeText(percentDecoded(segment));

    const qsizetype separator = std::max(decoded.lastIndexOf(u'/'), decoded.lastIndexOf(u'\\'));
    decoded.remove(0, separator + 1);
    QString name;
    name.reserve(decoded.size());
    for (const QChar c : std::as_const(decoded))
        if (c.category() != QChar::Other_Control)
            name += c;

    if (name.isEmpty() || name == u"." || name == u"..")
        return kFallbackName;
    return name;
}
