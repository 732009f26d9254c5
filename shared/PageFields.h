// The page fields: the title, the description and one contact e-mail address
// cut from the text of one fetched page.
//
// The parse loop runs the three steps in this order on every page (the
// description step uses the title, and the e-mail step searches the page text
// as the description step left it); the crawler runs the title and
// description steps with its own values. Each step takes its inputs as
// parameters, so each window passes its own boxes and line-break rule.
//
// Every pattern runs with all matches and case ignored (shared/Regex.h). A
// pattern that matches nothing is no failure: the field is empty. The steps
// that cut a field to a maximum fail when the maximum's box holds no number,
// a number out of the 32-bit range or a negative number; the caller decides
// what a failure means (the parser stops its run, the crawler keeps the text
// uncut).
//
// The title is cut off the front of a description taken from the page text
// as literal text (case ignored), not as a pattern, so a title holding "(",
// "+" or "?" can neither fail nor match elsewhere; and a description shorter
// than the title stays uncut instead of failing the page.
#pragma once

#include <QString>

#include <optional>

namespace PageFields {

// A maximum as typed into its box, and what an empty box means.
struct Maximum {
    QString boxText;
    int whenEmpty = 0;
};

// The three parts of the description pattern, joined first + middle + last;
// the first and the last part are also removed from the match.
struct DescriptionPattern {
    QString first;
    QString middle;
    QString last;
};

// What a step gives: the field, and why it failed (empty when it did not).
// A failed cut leaves `text` as it stood before the cut.
struct Field {
    QString text;
    QString failure;
    bool ok() const { return failure.isEmpty(); }
};

// A whole number typed into a box (a maximum, the crawl's time-out): an empty
// text gives `whenEmpty`; otherwise the text, blanks around it allowed, read as
// a number and rounded to a whole number (a half to the even neighbour).
// Nothing when the text is no number or the number is outside the 32-bit
// signed range.
std::optional<int> WholeNumberFromBox(const QString &boxText, int whenEmpty);

// Title step: from the page's first "<title>" to its last "</title>", the
// tags removed, as plain text, cut to the maximum and trimmed.
Field Title(const QString &pageText, const Maximum &maximum);

// Description step: the content of the page's last meta description, used as
// it stands; when there is none, the page's plain text, blanks collapsed and
// trimmed, without the title at its front when the title occurs in it, cut to
// the maximum (read from its box only then) and trimmed. With `writeBack` the
// page text itself becomes its plain text when the fallback runs.
Field Description(QString &pageText, const DescriptionPattern &pattern, const QString &title,
                  const Maximum &maximum, bool writeBack);

// E-mail step (the parser's): the last match of the e-mail pattern in the page
// text (HarvestScan::EmailPattern, found in linear time); when there is none
// and `webmasterFallback` is on, "webmaster@" and the site domain of
// `hostName`.
QString Email(const QString &pageText, bool webmasterFallback, const QString &hostName);

// The site domain of a host name: its longest end made of one label (letters,
// digits, hyphens), a dot and two to five letters and dots ("www.example.com"
// gives "example.com"); empty for an IP address or a name without a dot.
QString SiteDomain(const QString &hostName);

} // namespace PageFields
