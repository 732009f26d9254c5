// Patterns whose every step is long, and texts that make them take those
// steps at every place: work in time linear in the text, with a large factor.
#pragma once

#include <QString>
#include <QStringList>

namespace HeavyPatterns {

// Thirty alternatives of 121 letters: 120 "a" and a letter of their own, which
// a run of "a" never holds, so that each reads 120 letters at every place of
// such a run before it fails.
inline QString thirtyAlternatives()
{
    QStringList alternatives;
    for (int k = 0; k < 30; ++k)
        alternatives.append(QString(120, QLatin1Char('a')) + QChar(u'b' + k % 24));
    return QStringLiteral("(?:") + alternatives.join(QLatin1Char('|')) + QLatin1Char(')');
}

// The 800 letters of a large class, from U+0100 on.
inline QString largeClassMembers()
{
    QString members;
    for (char16_t c = 0x0100; members.size() < 800; ++c) {
        if (QChar(c).isLetter())
            members += QChar(c);
    }
    return members;
}

// Three classes of those 800 letters, one after the other.
inline QString threeLargeClasses()
{
    const QString one = QLatin1Char('[') + largeClassMembers() + QLatin1Char(']');
    return one + one + one;
}

// `size` letters of the large class.
inline QString largeClassText(qsizetype size)
{
    const QString members = largeClassMembers();
    QString text;
    text.reserve(size);
    for (qsizetype k = 0; k < size; ++k)
        text += members.at(k * 7919 % members.size());
    return text;
}

} // namespace HeavyPatterns
