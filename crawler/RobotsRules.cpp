#include "RobotsRules.h"

#include "UrlCompletion.h"

#include <QSet>

namespace {

const QLatin1String kDisallow("disallow:");

// True when the pieces follow one another in text (anything between them),
// the last one at the very end of text when anchoredAtEnd. The first fit of
// each piece is the best one, so one pass over text decides.
bool piecesFound(const QStringList &pieces, bool anchoredAtEnd, QStringView text)
{
    qsizetype from = 0;
    qsizetype last = pieces.size();
    if (anchoredAtEnd) {
        const QString &tail = pieces.constLast();
        if (!text.endsWith(tail))
            return false;
        text.chop(tail.size()); // the pieces before it must fit in front of it
        --last;
    }
    for (qsizetype i = 0; i < last; ++i) {
        const QString &piece = pieces.at(i);
        if (piece.isEmpty())
            continue;
        const qsizetype at = text.indexOf(piece, from);
        if (at < 0)
            return false;
        from = at + piece.size();
    }
    return true;
}

quint64 tripleAt(QStringView text, qsizetype at)
{
    return (quint64(text.at(at).unicode()) << 32) | (quint64(text.at(at + 1).unicode()) << 16)
           | text.at(at + 2).unicode();
}

} // namespace

void RobotsRules::index()
{
    QHash<quint64, int> frequency;
    for (const Rule &rule : std::as_const(m_rules))
        for (const QString &piece : rule.pieces)
            for (qsizetype at = 0; at + 3 <= piece.size(); ++at)
                ++frequency[tripleAt(piece, at)];

    for (qsizetype r = 0; r < m_rules.size(); ++r) {
        quint64 rarest = 0;
        int rarestCount = 0;
        for (const QString &piece : std::as_const(m_rules.at(r).pieces))
            for (qsizetype at = 0; at + 3 <= piece.size(); ++at) {
                const quint64 triple = tripleAt(piece, at);
                const int count = frequency.value(triple);
                if (rarestCount == 0 || count < rarestCount) {
                    rarest = triple;
                    rarestCount = count;
                }
            }
        if (rarestCount == 0)
            m_unfiled.append(r);
        else
            m_byTriple[rarest].append(r);
    }
}

RobotsRules RobotsRules::Parse(const QString &robotsText)
{
    RobotsRules rules;
    // A file lists the same rule once for each robot it names; one copy is enough.
    QSet<QString> seen;
    const QStringView text(robotsText);
    qsizetype lineStart = 0;
    while (lineStart <= text.size()) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < text.size() && text.at(lineEnd) != u'\r' && text.at(lineEnd) != u'\n')
            ++lineEnd;
        QStringView line = text.mid(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (lineEnd + 1 < text.size() && text.at(lineEnd) == u'\r' && text.at(lineEnd + 1) == u'\n')
            ++lineStart;

        if (!line.startsWith(kDisallow, Qt::CaseInsensitive))
            continue;
        QStringView rule = line.mid(kDisallow.size());
        const qsizetype comment = rule.indexOf(u'#');
        if (comment >= 0)
            rule.truncate(comment);
        while (!rule.isEmpty() && (rule.front() == u' ' || rule.front() == u'\t'))
            rule = rule.mid(1);
        while (!rule.isEmpty() && (rule.back() == u' ' || rule.back() == u'\t'))
            rule.chop(1);
        // "/?" would lose its "?" and then exclude every path.
        if (rule == u"/?")
            continue;
        if (rule.endsWith(u'?'))
            rule.chop(1);
        if (rule.isEmpty() || rule == u"$")
            continue;

        // The rule is read as a request carries its text, as the path it is
        // matched in is: "%7E" and "~" are one rule, "/café/" finds "/caf%C3%A9/".
        const QString lower = PathTextAsSent(rule.toString()).toLower();
        if (seen.contains(lower))
            continue;
        seen.insert(lower);

        Rule parsed;
        QStringView pattern(lower);
        if (pattern.endsWith(u'$')) {
            parsed.anchoredAtEnd = true;
            pattern.chop(1);
        }
        for (const QStringView piece : pattern.split(u'*'))
            parsed.pieces.append(piece.toString());
        rules.m_rules.append(std::move(parsed));
    }
    rules.index();
    return rules;
}

bool RobotsRules::Excludes(const QString &linkPath) const
{
    if (linkPath.isEmpty() || m_rules.isEmpty())
        return false;
    const QString path = linkPath.toLower();
    const auto found = [&](qsizetype r) {
        const Rule &rule = m_rules.at(r);
        return piecesFound(rule.pieces, rule.anchoredAtEnd, path);
    };
    for (const qsizetype r : m_unfiled)
        if (found(r))
            return true;
    if (m_byTriple.isEmpty())
        return false;
    QSet<quint64> looked;
    for (qsizetype at = 0; at + 3 <= path.size(); ++at) {
        const quint64 triple = tripleAt(path, at);
        if (looked.contains(triple))
            continue;
        looked.insert(triple);
        const auto filed = m_byTriple.constFind(triple);
        if (filed == m_byTriple.constEnd())
            continue;
        for (const qsizetype r : *filed)
            if (found(r))
                return true;
    }
    return false;
}

const RobotsRules &RobotsCache::RulesFor(const QString &link)
{
    return RulesForOrigin(LinkOrigin(link));
}

const RobotsRules &RobotsCache::RulesForOrigin(const QString &origin)
{
    if (origin.isEmpty())
        return m_none;
    const auto known = m_rules.find(origin);
    if (known != m_rules.end())
        return known->second;
    // The fetch is the caller's: whatever it did to the cache meanwhile, this
    // origin's rules are the ones just fetched.
    RobotsRules rules = RobotsRules::Parse(m_fetch(origin + QLatin1String("/robots.txt")));
    return m_rules.insert_or_assign(origin, std::move(rules)).first->second;
}
