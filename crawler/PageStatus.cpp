/*
 * Turns raw response header text into a status code string. It keeps only the last response, whose
 * status line starts with "HTTP/", and looks for each phrase of the table anywhere in that text,
 * case ignored; the last phrase found gives the code. When none is found, the three digits after
 * the status line's first blank run are used, and text with neither gives "".
 */
#include "PageStatus.h"

#include <QStringView>

namespace {

// Ties a reason phrase, looked for as text, to the code it reports; two phrases both give "401".
struct StatusPhrase {
    QLatin1String phrase;
    QLatin1String code;
};

// In the order they are tested: a later phrase found overrides an earlier one.
const StatusPhrase kPhrases[] = {
    {QLatin1String("200 OK"), QLatin1String("200")},
    {QLatin1String("201 Created"), QLatin1String("201")},
    {QLatin1String("202 Accepted"), QLatin1String("202")},
    {QLatin1String("203 Partial Information"), QLatin1String("203")},
    {QLatin1String("204 No Response"), QLatin1String("204")},
    {QLatin1String("301 Moved"), QLatin1String("301")},
    {QLatin1String("302 Found"), QLatin1String("302")},
    {QLatin1String("303 Method"), QLatin1String("303")},
    {QLatin1String("304 Not Modified"), QLatin1String("304")},
    {QLatin1String("400 Bad request"), QLatin1String("400")},
    {QLatin1String("401 Authorization Required"), QLatin1String("401")},
    {QLatin1String("401 Unauthorized"), QLatin1String("401")},
    {QLatin1String("402 PaymentRequired"), QLatin1String("402")},
    {QLatin1String("403 Forbidden"), QLatin1String("403")},
    {QLatin1String("404 Not Found"), QLatin1String("404")},
    {QLatin1String("500 Internal Error"), QLatin1String("500")},
    {QLatin1String("501 Not implemented"), QLatin1String("501")},
    {QLatin1String("502 Service temporarily overloaded"), QLatin1String("502")},
    {QLatin1String("503 Gateway timeout"), QLatin1String("503")},
};

bool isStatusLine(QStringView line)
{
    return line.startsWith(u"HTTP/");
}

// Where the last response begins: headers of a redirect before it are not this page's.
qsizetype lastResponseStart(QStringView headers)
{
    // Stays -1 when no line starts with "HTTP/"; each later status line moves it, so a redirect
    // chain ends at its last response.
    qsizetype start = -1;
    qsizetype lineStart = 0;
    while (lineStart < headers.size()) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < headers.size() && headers.at(lineEnd) != u'\r' && headers.at(lineEnd) != u'\n')
            ++lineEnd;
        if (isStatusLine(headers.mid(lineStart, lineEnd - lineStart)))
            start = lineStart;
        lineStart = lineEnd + 1;
    }
    return start;
}

// "HTTP/1.1 418 I'm a teapot" gives "418"; anything else nothing.
QString statusLineCode(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && line.at(i) != u' ')
        ++i;
    while (i < line.size() && line.at(i) == u' ')
        ++i;
    const QStringView code = line.mid(i, 3);
    if (code.size() != 3)
        return QString();
    for (const QChar c : code)
        if (c < u'0' || c > u'9')
            return QString();
    // The digits must end at a blank or the line's end, so "HTTP/1.1 2000" gives nothing.
    if (i + 3 < line.size() && line.at(i + 3) != u' ')
        return QString();
    return code.toString();
}

} // namespace

QString PageStatus(const QString &headerText)
{
    QStringView headers(headerText);
    const qsizetype start = lastResponseStart(headers);
    // With "HTTP/1.1 301 Moved\r\n\r\nHTTP/1.1 200 OK", start is the second line's index, so "301
    // Moved" is never seen and the result is "200".
    if (start > 0)
        headers = headers.mid(start);

    QString status;
    for (const StatusPhrase &entry : kPhrases) {
        if (headers.contains(entry.phrase, Qt::CaseInsensitive))
            status = entry.code;
    }
    // Only when no phrase matched and a status line exists; text without one returns "".
    if (status.isEmpty() && start >= 0) {
        qsizetype end = 0;
        while (end < headers.size() && headers.at(end) != u'\r' && headers.at(end) != u'\n')
            ++end;
        status = statusLineCode(headers.left(end));
    }
    return status;
}
