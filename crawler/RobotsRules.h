// The "Disallow" rules of a robots.txt file, as the crawler obeys them.
//
// Every "disallow:" line of the file applies, whatever user-agent group it
// stands in; allow lines, comments and other fields have no effect. A rule is
// literal text in which "*" stands for any run of characters and a final "$"
// for the end of the path; it is matched without case, anywhere in the path
// of the link (its query included) as the request for it sends that path, and
// the rule's text is read the same way (LinkPathAsSent and PathTextAsSent in
// UrlCompletion.h). Text after "#" and blanks and tabs around the rule are
// dropped, and so is one final "?"; a rule left empty (or only "$") is passed
// over, and so is "/?", which would otherwise exclude every path. An empty
// path is never excluded. Text from the network never acts as
// a pattern here: a file is read once, and a link is matched by plain text
// searches against the few rules that can match it, so a file of 1 MiB with
// tens of thousands of rules costs microseconds per link.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class RobotsRules {
public:
    RobotsRules() = default;
    // The rules of a robots.txt text (any line ends).
    static RobotsRules Parse(const QString &robotsText);

    // True when a rule is found in linkPath (see LinkPathAsSent in UrlCompletion.h).
    bool Excludes(const QString &linkPath) const;
    bool isEmpty() const { return m_rules.isEmpty(); }

private:
    struct Rule {
        QStringList pieces; // the literal texts between the "*"s, in small letters
        bool anchoredAtEnd = false;
    };
    void index();
    QList<Rule> m_rules;
    // A large file holds thousands of rules: each rule is filed under the
    // rarest three characters of its text, so a path is matched only against
    // the rules whose three characters it contains (and those too short to file).
    QHash<quint64, QList<qsizetype>> m_byTriple;
    QList<qsizetype> m_unfiled;
};

// The rules of each origin (scheme, host and port), fetched once when first
// needed and kept for the rest of the run.
class RobotsCache {
public:
    // Fetches "<origin>/robots.txt"; gives the text of a 2xx answer, or an
    // empty text for any other answer or a failure.
    using Fetch = std::function<QString(const QString &robotsUrl)>;
    explicit RobotsCache(Fetch fetch) : m_fetch(std::move(fetch)) {}

    // The rules for the origin a fetch of link contacts (LinkOrigin in
    // UrlCompletion.h); no rules for a link the transfer would not fetch.
    const RobotsRules &RulesFor(const QString &link);
    // The same for an origin as LinkOrigin gives it.
    const RobotsRules &RulesForOrigin(const QString &origin);
    void Clear() { m_rules.clear(); }

private:
    Fetch m_fetch;
    std::map<QString, RobotsRules> m_rules;
    RobotsRules m_none;
};
