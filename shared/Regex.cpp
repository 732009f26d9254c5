#include "Regex.h"

#include "MarkupScan.h"
#include "platform/RegExp.h"

namespace {

RegExp globalIgnoringCase(const QString &pattern)
{
    RegExp re(pattern);
    re.Global = true;
    re.IgnoreCase = true;
    return re;
}

} // namespace

bool RegexTest(const QString &text, const QString &pattern)
{
    return globalIgnoringCase(pattern).Test(text);
}

QString RegexMatch(const QString &text, const QString &pattern)
{
    // Execute finds nothing exactly when Test does, so Test first would only
    // run the search twice.
    const RegExp::MatchCollection matches = globalIgnoringCase(pattern).Execute(text);
    return matches.isEmpty() ? QString() : matches.constLast().Value;
}

QString RegexReplace(QString &text, const QString &pattern, const QString &replacement)
{
    // Replace gives the text unchanged when nothing matches, as a failed Test would.
    text = globalIgnoringCase(pattern).Replace(text, replacement);
    return text;
}

QString StripHtml(QString &html)
{
    const QString blank = QStringLiteral(" ");
    // Style and script blocks and comments, "<style[^>]*>[\s\S]*?</style>",
    // "<script[^>]*>[\s\S]*?</script>" and "<!--[\s\S]*?-->", by linear
    // scanners that give the same text; the lazy patterns are quadratic over
    // many unclosed opening tags.
    MarkupScan::replaceBlocks(html, u"<style", true, u"</style>", blank);
    MarkupScan::replaceBlocks(html, u"<script", true, u"</script>", blank);
    MarkupScan::replaceBlocks(html, u"<!--", false, u"-->", blank);
    // Then every tag, "<[^>]*>": each "<" up to the first ">" after it; the
    // pattern engine tries every "<" of a page without ">" in turn.
    MarkupScan::replaceBlocks(html, u"<", false, u">", blank);
    // Then the entities, in one pass that gives the text of the eleven
    // replaces made one after the other.
    MarkupScan::replaceEntities(html);
    return html;
}
