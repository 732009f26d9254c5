#include "DownloadName.h"

#include "UrlCompletion.h"

#include "platform/TextFile.h"

#include <algorithm>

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

// Drops control and format characters, whole code points (a format character
// may lie outside the 16-bit range: language tags).
QString withoutHiddenCharacters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category != QChar::Other_Control && category != QChar::Other_Format)
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

bool onlyBlanks(const QString &name)
{
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.isSpace(); });
}

qsizetype utf8Size(QStringView text)
{
    return text.toUtf8().size();
}

// The first characters of `text` that take at most `bytes` in UTF-8, never
// half a code point.
QString leadingWithin(const QString &text, qsizetype bytes)
{
    qsizetype size = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype step = text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        const qsizetype stepBytes = utf8Size(QStringView(text).mid(end, step));
        if (size + stepBytes > bytes)
            break;
        size += stepBytes;
        end += step;
    }
    return text.left(end);
}

// Keeps the extension and as much of the beginning as fits in kMaxNameBytes.
QString shortened(const QString &name)
{
    if (utf8Size(name) <= kMaxNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    QString ending = dot > 0 ? name.mid(dot) : QString();
    if (utf8Size(ending) > kMaxExtensionBytes)
        ending.clear();
    const QString stem = ending.isEmpty() ? name : name.left(dot);
    return leadingWithin(stem, kMaxNameBytes - utf8Size(ending)) + ending;
}

} // namespace

QString DownloadFileName(const QString &address)
{
    const QString path = addressPath(address);
    const QStringView segment = QStringView(path).mid(path.lastIndexOf(u'/') + 1);
    QString decoded = TextFile::DecodeText(percentDecoded(segment));

    const qsizetype separator = std::max(decoded.lastIndexOf(u'/'), decoded.lastIndexOf(u'\\'));
    decoded.remove(0, separator + 1);
    QString name = withoutHiddenCharacters(decoded);

    if (name.isEmpty() || name == u"." || name == u".." || onlyBlanks(name))
        return kFallbackName;
    if (name.startsWith(u'.'))
        name[0] = u'_';
    return shortened(name);
}
