// The two site maps the crawler builds: XML (sitemap protocol 0.84) and HTML.
//
// Entries are escaped so that the saved files stay well-formed: in the XML
// entry, characters outside the URI character set are percent-encoded from
// their UTF-8 bytes and a bare "&" becomes "&amp;"; in the HTML entry "<" and
// ">" become "&lt;" and "&gt;", and a double quote in the link "&quot;".
#pragma once

#include <QString>

#include <functional>
#include <memory>

class CommonDialog;
class MultiLineTextBox;

namespace SiteMap {

// The starting texts of the two boxes, every line ending in CR LF.
QString InitialXml();
QString InitialHtml(const QString &homePage);

// The insertion points.
inline const QString kXmlMark = QStringLiteral("</urlset>");
inline const QString kHtmlMark = QStringLiteral("<!-- QV3 -->");

// One entry, ending in CR LF, put in front of each insertion point.
QString XmlEntry(const QString &pageUrl);
QString HtmlEntry(const QString &pageUrl, const QString &title, const QString &description);

// Puts entry in front of every occurrence of mark in the box's text (exact,
// case-sensitive); whatever the user typed stays. Costs the entry's length,
// not the text's, while the box is not edited between two calls: the places
// of the marks are kept, and looked for again only after a change to the box
// that was not an insert of this object (typing, pasting, SetText). Entries
// are held back as compact text (one byte a character where they allow it)
// and go in together when the box asks for them: before it is shown, before
// its text is read or changed, before the user's input reaches it, and a
// tenth of a second after the first one held while it is on show. An entry
// that may make a new mark goes in at once, so the result is the same as
// inserting each in turn. Copies share their places and what they hold; the
// box may be deleted before the object, and what is held outlives the object
// until the box asks for it.
//
// The entries are no edits of the user's: the box keeps no undo history of
// them, so they are not kept twice and Ctrl+Z never takes one out. The undo
// and redo keys (Ctrl+Z, Ctrl+Shift+Z) undo and redo the user's own edits of
// the box, in their places however many entries went in meanwhile. A text the
// program sets (SetText) starts the user's history afresh.
class Growth {
public:
    Growth(MultiLineTextBox *box, QString mark);
    void Insert(const QString &entry);

private:
    struct Writer; // puts the entries in: the marks' places, what is held back, the timer
    std::shared_ptr<Writer> m_writer;
};

// "Save As" of a site map: the file dialog with the filter ("*.xml|*.xml;" or
// "*.html|*.html;") and an empty file name, then the text (asked for once a
// file is chosen) and one more CR LF, written atomically as UTF-8; a cancel
// writes nothing, and so does a failed write, without a message. The busy
// pointer shows meanwhile.
void Save(CommonDialog &dialog, const QString &filter, const std::function<QString()> &text);

} // namespace SiteMap
