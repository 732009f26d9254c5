// The two fixed patterns of the harvest, found by linear scanners.
//
// The e-mail pattern (the crawler's harvest and the page fields' e-mail step)
// and the crawler's link pattern (the design value of its link box) are run
// over whole pages, up to 32 MiB. Run by a backtracking engine, both try the
// rest of a long stretch of text again from every place in it: the e-mail
// pattern a run of letters, digits, ".", "%" and "-" (an inline picture in
// percent-encoding is one), the link pattern the text after an "href=" whose
// quote never closes. These scanners give exactly the matches of the global,
// case-ignoring search with the pattern, in time linear in the text whatever
// it holds.
//
// Characters are compared as the pattern engine compares them (UTF-16 read as
// characters, case ignored for letters, "\s" ASCII only): a letter of a class
// also matches U+017F (long s, for "s") and U+212A (Kelvin sign, for "k"),
// "\s" is tab, LF, vertical tab, form feed, CR and blank, "." is anything but
// LF.
#pragma once

#include "platform/RegExp.h"

#include <QString>

namespace HarvestScan {

// The e-mail pattern: a run of letters, digits, ".", "_", "%" and "-", "@",
// another such run, ".", and two to six letters.
inline const QString EmailPattern = QStringLiteral("[A-Z0-9._%-]+@[A-Z0-9._%-]+\\.[A-Z]{2,6}");

// The link pattern as the crawler's link box holds it by design: "href", an
// optional blank, "=", blanks and quotes, then the shortest text up to a
// quote on the same line.
inline const QString LinkPattern = QStringLiteral("href[\\s]?=[\\s\\\"\\']+(.*?)[\\\"\\']");

// The matches of EmailPattern in `text`, in order, as RegExp::Execute gives
// them with Global and IgnoreCase.
RegExp::MatchCollection EmailAddresses(const QString &text);

// The text of the last match of EmailPattern in `text`; empty when none.
QString LastEmailAddress(const QString &text);

// The matches of LinkPattern in `text`, in order, as RegExp::Execute gives
// them with Global and IgnoreCase.
RegExp::MatchCollection Links(const QString &text);

} // namespace HarvestScan
