// The harvest of one crawled page: e-mail addresses into the e-mail grid, and
// the page's links, each cleaned, tested and made absolute, into the file
// grid (binary and other files, by ending), the excluded list (robots.txt
// rules) or the URL grid as new "Pending" rows. The order of the tests is part
// of the behaviour: a link is judged by the first test that disposes of it.
//
// How a link is judged:
// - Nothing from the network acts as a pattern. The path lock's folder and
//   the host lock's host name are found as literal text, case ignored; the
//   host lock looks only in the link's host.
// - An http or https link is judged as the transfer will fetch it. Its host
//   is read once, as the transfer reads it (Inet::SiteOf): the host lock, the
//   robots.txt origin and the fetch agree on the site a link belongs to. The
//   path lock and the robots.txt rules read the path the request will send
//   (percent-encoded unreserved characters decoded, dot segments removed), so
//   "/priv%61te/" is judged as the "/private/" it fetches. An http or https
//   link whose host the transfer cannot read is neither queued nor listed.
// - A link of another scheme (ftp://, file://, ...) goes through the tests on
//   its text: the path lock as it stands, the host lock on its literal host
//   part; no robots.txt rules apply (none of its scheme is ever fetched).
//   Queued, its fetch fails and its row counts as failed.
// - The host lock keeps to the host of the page in hand, the path lock to the
//   start box's folder; when the start row's fetch was redirected, both keep
//   to the host and folder of the address it moved to, for the whole run.
// - robots.txt: every link is judged by the rules of its own origin, read
//   once per run (RobotsCache), not by a file fetched again for every link.
// - The duplicate tests use the grids' indexes: the answers are those of a
//   scan of the rows, at no cost per row already listed. Events therefore run
//   once per link, not once per row compared.
#include "Spider.h"

#include "RobotsRules.h"
#include "UrlCompletion.h"

#include "loop/LoopKit.h"
#include "platform/FlexGrid.h"
#include "platform/Inet.h"
#include "platform/RegExp.h"
#include "shared/HarvestScan.h"
#include "shared/Regex.h"

namespace {
const QString kMailto = QStringLiteral("mailto:");
const QString kJavascript = QStringLiteral("javascript:");

// A page's pattern object: all matches, case ignored, multi-line.
RegExp pagePattern(const QString &pattern)
{
    RegExp re(pattern);
    re.Global = true;
    re.IgnoreCase = true;
    re.Multiline = true;
    return re;
}

// Appends text and referrer to a two-column result grid, unless a row from
// the header to the last entry (the blank last row not) holds the text.
bool appendIfNew(FlexGrid &grid, const QString &text, const QString &referrer)
{
    const int found = grid.FindRow(0, text, 0);
    if (found >= 0 && found <= grid.Rows() - 2)
        return false;
    grid.GridListAppend({text, referrer});
    return true;
}

// The path lock's folder as a request sends it, when the transfer reads it
// as an address; otherwise (a folder of only "http://") as it stands.
QString folderAsSent(const QString &folder)
{
    const QString sent = LinkAsSent(folder);
    return sent.isEmpty() ? folder : sent;
}

// The host lock: the locked host name must occur in the link's host. With no
// host to keep to, no link passes.
bool outsideHostLock(const QString &linkHost, const QString &lockedHost)
{
    return lockedHost.isEmpty() || !linkHost.contains(lockedHost, Qt::CaseInsensitive);
}

} // namespace

bool Spider::harvestEmails(const QString &pageText, const QString &pageURL)
{
    const WindowPump pump(this);
    if (!pump())
        return false;
    const RegExp::MatchCollection addresses = HarvestScan::EmailAddresses(pageText);
    if (addresses.isEmpty())
        return true;
    if (!pump())
        return false;
    const RedrawOff quiet(MSHFlexGrid2); // one repaint for the page's addresses
    for (const RegExp::Match &match : addresses) {
        if (!pump())
            return false;
        addEmail(match.Value, pageURL);
    }
    return pump();
}

bool Spider::harvestLinks(const QString &pageText, const QString &pageURL)
{
    const WindowPump pump(this);
    // The link box's design value is found by a linear scanner (the same
    // matches); any other pattern by the pattern object.
    RegExp::MatchCollection matches;
    if (Text3->Text() == HarvestScan::LinkPattern) {
        matches = HarvestScan::Links(pageText);
        if (matches.isEmpty())
            return true;
        if (!pump())
            return false;
    } else {
        const RegExp links = pagePattern(Text3->Text());
        if (!links.Test(pageText))
            return true;
        if (!pump())
            return false;
        matches = links.Execute(pageText);
    }
    // One repaint of each grid for the page's links, however many they are.
    const RedrawOff quietUrls(MSHFlexGrid1);
    const RedrawOff quietEmails(MSHFlexGrid2);
    const RedrawOff quietFiles(MSHFlexGrid3);
    // Links are joined to the address the page came from, after redirects.
    const QString base = WebSpider->FinalURL();
    const QString hostToKeep = hostLockKeepsTo(); // the same for every link of the page
    for (const RegExp::Match &match : matches) {
        if (!pump())
            return false;
        QString link = DecodeLinkAmpersands(match.Value);
        RegexReplace(link, Text4->Text(), QString());
        RegexReplace(link, Text5->Text(), QString());

        bool keep = true;
        if (link.contains(kJavascript, Qt::CaseInsensitive))
            keep = false;
        if (link.contains(QLatin1Char('#')))
            keep = false;
        if (link.startsWith(kMailto)) {
            // The address with its query, whatever the tests above found.
            addEmail(link.mid(kMailto.size()), pageURL);
            keep = false;
        }
        if (!keep)
            continue;

        link = JoinLink(base, link);
        if (endsWithFileEnding(link)) {
            addFile(link, pageURL);
            continue;
        }
        // The locks, the robots.txt origin and the fetch read an http or https
        // link alike; one whose host the transfer cannot read is dropped here.
        const std::optional<Inet::Site> site = Inet::SiteOf(link);
        if (!site && !NamesOtherScheme(link))
            continue;
        if (Check2->isTicked() && outsidePathLock(site ? LinkAsSent(link) : link))
            continue;
        // With the host lock on, a link to another site is dropped by the lock
        // anyway: that site's robots.txt is not fetched for it.
        const QString linkHost = site ? site->host : LiteralHostPart(link);
        const bool offSite = Check1->isTicked() && outsideHostLock(linkHost, hostToKeep);
        if (Check4->isTicked() && !offSite && site && excludedByRobots(link, site->Origin())) {
            List2->AddItem(link);
            continue;
        }
        if (MSHFlexGrid1->FindRow(kUrlColumn, link, 1) >= 1)
            continue;
        if (offSite)
            continue;
        MSHFlexGrid1->GridListAppend({FlexGrid::Pending(), link, pageURL});
        showUrlCount();
    }
    return pump();
}

void Spider::addEmail(const QString &address, const QString &pageURL)
{
    if (appendIfNew(*MSHFlexGrid2, address, pageURL))
        showCount(Option2, QStringLiteral("Emails (%1)").arg(MSHFlexGrid2->Rows() - 2));
}

void Spider::addFile(const QString &link, const QString &pageURL)
{
    if (appendIfNew(*MSHFlexGrid3, link, pageURL))
        showCount(Option3, QStringLiteral("Binary && Other files (%1)").arg(MSHFlexGrid3->Rows() - 2));
}

// The endings of the settings page, compared with the link's end, case included.
bool Spider::endsWithFileEnding(const QString &link) const
{
    bool matched = false;
    for (int i = 0; i < List1->ListCount(); ++i) {
        const QString ending = List1->List(i);
        if (!ending.isEmpty() && link.endsWith(ending))
            matched = true;
    }
    return matched;
}

// The path lock: the folder must occur in the link as judged (see
// harvestLinks). It is the folder of the start row's final address when its
// fetch was redirected, otherwise the start box up to its last "/"; a folder
// that the transfer can read is judged as a request sends it too, so that
// "http://h/%61/" keeps to the links fetched under "/a/".
bool Spider::outsidePathLock(const QString &judgedLink) const
{
    const QString start = m_redirectedStart.isEmpty() ? Text1->Text() : WithoutQueryAndFragment(m_redirectedStart);
    const QString folder = folderAsSent(start.left(start.lastIndexOf(QLatin1Char('/')) + 1));
    return !judgedLink.contains(folder, Qt::CaseInsensitive);
}

bool Spider::excludedByRobots(const QString &link, const QString &origin)
{
    return m_robots->RulesForOrigin(origin).Excludes(LinkPathAsSent(link));
}

// The host the host lock keeps to: that of the start row's final address
// when its fetch was redirected, otherwise that of the page in hand, as the
// transfer reads them. A later page's redirect never moves it.
QString Spider::hostLockKeepsTo() const
{
    const std::optional<Inet::Site> locked =
        Inet::SiteOf(m_redirectedStart.isEmpty() ? WebSpider->URL() : m_redirectedStart);
    return locked ? locked->host : QString();
}
