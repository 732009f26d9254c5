/*
 * Shared text rules: converting every kind of line end to one form, and trimming the ends of a
 * text by a chosen set of characters.
 */
#include "TextRules.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

template <class IsCut>
QString trimmedBy(const QString &text, IsCut isCut)
{
    // If every character is cut, begin reaches end and the result is empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isCut(text.at(begin)))
        ++begin;
    while (end > begin && isCut(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString WithCrLf(const QString &text)
{
    QString out;
    // The extra thirty-second is headroom for CRs added before lone LFs.
    out.reserve(text.size() + text.size() / 32);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            out += kCrLf;
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            out += kCrLf;
        } else {
            out += c;
        }
    }
    return out;
}

QString WithLf(const QString &text)
{
    QString out = text;
    // CR LF must be replaced first; otherwise "\r\n" would become "\n\n".
    out.replace(kCrLf, QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

QString TrimSpaces(const QString &text)
{
    return trimmedBy(text, [](QChar c) { return c == QLatin1Char(' '); });
}

QString TrimSpacesAndTabs(const QString &text)
{
    return trimmedBy(text, IsSpaceOrTab);
}
