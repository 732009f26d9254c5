// The pattern procedures shared by the parser and the crawler, and HTML to
// plain text. Each call makes its own pattern object (all matches, case
// ignored, Multiline off) and drops it; patterns are used as given, without
// escaping or trimming. An invalid pattern, or a call that spends its work
// budget or reaches the engine's limits (see platform/RegExp.h), stops nothing:
// a test is false, an extraction empty, a replace changes nothing.
#pragma once

#include <QString>

// True when `pattern` matches anywhere in `text`.
bool RegexTest(const QString &text, const QString &pattern);

// The whole text of the last match of `pattern` in `text`; empty when none.
QString RegexMatch(const QString &text, const QString &pattern);

// Replaces every match of `pattern` in `text` by `replacement` (with "$1",
// "$&" and the like); `text` receives the result, which is also returned.
QString RegexReplace(QString &text, const QString &pattern, const QString &replacement);

// HTML to plain text: the text of fifteen fixed replacements (style and script
// blocks, comments and tags become one blank each; a few entities become "&"
// or a blank), by scanners that take linear time. `html` receives the result,
// which is also returned.
QString StripHtml(QString &html);
