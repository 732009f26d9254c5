// The "Disallow" rules of a robots.txt file, as the crawler obeys them.
//
// Every "disallow:" line of the file applies, whatever user-agent group it
// stands in; allow lines, comments and other fields have no effect. A rule is
// literal text in which "*" stands for any run of characters and a final "$"
// for the end of the path; it is matched without case, anywhere in the path
// of the link (its query included). Text after "#" and blanks and tabs around
// the rule are dropped, and so is one final "?"; a rule left empty (or only
// "$") is passed over, and so is "/?", which would otherwise exclude every
// path. An empty path is never excluded. Text from the network never acts as
// a pattern here: a rule is read once, and each link is judged in one pass of
// plain text searches per rule.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class RobotsRules {
public:
    RobotsRules() = default;
    // The rules of a robots.txt text (any line ends).
    static RobotsRules Parse(const QString &robotsText);

    // True when a rule is found in linkPath (see LinkPath in UrlCompletion.h).
    bool Excludes(const QString &linkPath) const;
    bool isEmpty() const { return m_rules.isEmpty(); }

private:
    struct Rule {
        QStringList pieces; // the literal texts between the "*"s, in small letters
        bool anchoredAtEnd = false;
    };
    QList<Rule> m_rules;
};

// The rules of each origin (scheme, host and port), fetched once when first
// needed and kept for the rest of the run.
class RobotsCache {
public:
    // Fetches "<origin>/robots.txt"; gives the text of a 2xx answer, or an
    // empty text for any other answer or a failure.
    using Fetch = std::function<QString(const QString &robotsUrl)>;
    explicit RobotsCache(Fetch fetch) : m_fetch(std::move(fetch)) {}

    // The rules for the origin of an absolute link (no rules for a link
    // without an http or https origin).
    const RobotsRules &RulesFor(const QString &link);
    void Clear() { m_rules.clear(); }

private:
    Fetch m_fetch;
    std::map<QString, RobotsRules> m_rules;
    RobotsRules m_none;
};
