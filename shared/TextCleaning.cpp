#include "TextCleaning.h"

#include <QLocale>
#include <QStringList>

namespace {

// Characters at which the proper-case conversion starts a new word inside a
// word of ProperCase: tab, LF, VT, FF, CR and NUL.
bool startsNewWord(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0 || u == '\t' || u == '\n' || u == 0x0B || u == 0x0C || u == '\r';
}

// First letter of each part upper case, every other letter lower case (letters
// after an apostrophe or a hyphen included), by the system's locale.
QString properWord(const QString &word)
{
    const QLocale locale = QLocale::system();
    const QString lower = locale.toLower(word);
    QString out;
    out.reserve(lower.size());
    bool partStart = true;
    for (qsizetype k = 0; k < lower.size(); ++k) {
        const QChar c = lower.at(k);
        if (startsNewWord(c)) {
            out += c;
            partStart = true;
            continue;
        }
        if (!partStart) {
            out += c;
            continue;
        }
        partStart = false;
        const bool pair = c.isHighSurrogate() && k + 1 < lower.size() && lower.at(k + 1).isLowSurrogate();
        const QString first = lower.mid(k, pair ? 2 : 1);
        out += locale.toUpper(first);
        if (pair)
            ++k;
    }
    return out;
}

bool endsSentence(const QString &word)
{
    return word.endsWith(QLatin1Char('.')) || word.endsWith(QLatin1Char('!')) || word.endsWith(QLatin1Char('?'));
}

} // namespace

QString RemoveLineBreaks(QString &text)
{
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString RemoveDoubleSpaces(QString &text)
{
    const QString pair = QStringLiteral("  ");
    const QString one = QStringLiteral(" ");
    while (text.contains(pair)) {
        text.replace(pair, one);
        text.replace(pair, one);
    }
    return text;
}

QString FixLineBreaks(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return out;
}

QString ProperCase(const QString &text)
{
    if (text.isEmpty())
        return QString();
    const QStringList words = text.split(QLatin1Char(' '));
    const QLocale locale = QLocale::system();
    QString out;
    out.reserve(text.size() + 1);
    for (qsizetype k = 0; k < words.size(); ++k) {
        const QString &word = words.at(k);
        if (k == 0 || endsSentence(words.at(k - 1)))
            out += properWord(word);
        else
            out += locale.toLower(word);
        out += QLatin1Char(' ');
    }
    return out;
}
