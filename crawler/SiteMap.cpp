#include "SiteMap.h"

#include "platform/CommonDialog.h"
#include "platform/Controls.h"
#include "platform/EventPump.h"
#include "platform/TextFile.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <vector>

namespace SiteMap {

namespace {

const QLatin1String kLineEnd("\r\n");

// RFC 3986's unreserved and reserved characters, and "%": what an address may
// hold as it is.
bool isUriCharacter(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    return QStringView(u"-._~:/?#[]@!$&'()*+,;=%").contains(QChar(c));
}

// Characters outside the URI set as "%XX" of their UTF-8 bytes.
QString percentEncoded(const QString &address)
{
    QString out;
    out.reserve(address.size());
    for (qsizetype i = 0; i < address.size(); ++i) {
        const char16_t c = address.at(i).unicode();
        if (c < 0x80 && isUriCharacter(c)) {
            out += QChar(c);
            continue;
        }
        // A surrogate pair is one character of four bytes; half a pair is no
        // character and stands as the replacement character.
        qsizetype length = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < address.size() && address.at(i + 1).isLowSurrogate())
            length = 2;
        const bool broken = length == 1 && QChar::isSurrogate(c);
        const QByteArray bytes = broken ? QString(QChar::ReplacementCharacter).toUtf8() : address.mid(i, length).toUtf8();
        for (const char byte : bytes) {
            out += QLatin1Char('%');
            out += QString::number(uchar(byte), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        }
        i += length - 1;
    }
    return out;
}

// XML 1.0's Char production: what a character reference may name.
bool isXmlCharacter(uint code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF)
           || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

bool isDigit(QChar c, bool hex)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (hex && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')));
}

// Length of the XML reference that begins at text[at] (an "&"), 0 when none does.
qsizetype xmlReferenceLength(QStringView text, qsizetype at)
{
    const QStringView rest = text.mid(at);
    for (const char16_t *name : {u"&amp;", u"&lt;", u"&gt;", u"&quot;", u"&apos;"}) {
        if (rest.startsWith(QStringView(name)))
            return QStringView(name).size();
    }
    if (!rest.startsWith(u"&#"))
        return 0;
    const bool hex = rest.startsWith(u"&#x");
    const qsizetype digitsStart = hex ? 3 : 2;
    qsizetype end = digitsStart;
    // Eight digits hold every character there is; a longer number is no reference.
    while (end < rest.size() && end - digitsStart < 8 && isDigit(rest.at(end), hex))
        ++end;
    if (end == digitsStart || end >= rest.size() || rest.at(end) != u';')
        return 0;
    bool ok = false;
    const uint code = rest.mid(digitsStart, end - digitsStart).toUInt(&ok, hex ? 16 : 10);
    return ok && isXmlCharacter(code) ? end + 1 : 0;
}

// The address as an XML text: URI characters only, every "&" a reference.
QString xmlAddress(const QString &address)
{
    const QString encoded = percentEncoded(address);
    QString out;
    out.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded.at(i) == u'&' && xmlReferenceLength(encoded, i) == 0)
            out += QLatin1String("&amp;");
        else
            out += encoded.at(i);
    }
    return out;
}

// Page text shown as text: no tag of it reaches the HTML. A text without
// "<" and ">" (a description as a page gives it, up to 32 MiB) is shared, not
// copied.
QString htmlText(const QString &text)
{
    if (!text.contains(QLatin1Char('<')) && !text.contains(QLatin1Char('>')))
        return text;
    QString out = text;
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

// An address as the value of a double-quoted attribute.
QString htmlAddress(const QString &address)
{
    QString out = htmlText(address);
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return out;
}

} // namespace

QString InitialXml()
{
    return QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + kLineEnd
           + QLatin1String("<urlset xmlns=\"http://www.google.com/schemas/sitemap/0.84\">") + kLineEnd
           + kXmlMark + kLineEnd;
}

QString InitialHtml(const QString &homePage)
{
    const QString lines[] = {
        QStringLiteral("<HTML>"),
        QStringLiteral("<HEAD>"),
        QStringLiteral("<TITLE>Site Map</TITLE>"),
        QStringLiteral("</HEAD>"),
        QStringLiteral("<BODY>"),
        QStringLiteral("<H2>Site Map</H2>"),
        QStringLiteral("<HR>"),
        kHtmlMark,
        QStringLiteral("<HR>"),
        QStringLiteral("<font size=\"2\">Site Map file generated by <a href=\"") + htmlAddress(homePage)
            + QStringLiteral("\">Quovane 3</a></font>"),
        QStringLiteral("</BODY>"),
        QStringLiteral("</HTML>"),
    };
    QString text;
    for (const QString &line : lines)
        text += line + kLineEnd;
    return text;
}

QString XmlEntry(const QString &pageUrl)
{
    return QLatin1String("   <url>") + kLineEnd + QLatin1String("      <loc>") + xmlAddress(pageUrl)
           + QLatin1String("</loc>") + kLineEnd + QLatin1String("   </url>") + kLineEnd;
}

QString HtmlEntry(const QString &pageUrl, const QString &title, const QString &description)
{
    const QString parts[] = {QStringLiteral("<A HREF=\""), htmlAddress(pageUrl), QStringLiteral("\">"), htmlText(title),
                             QStringLiteral("</A> "), htmlText(description), kLineEnd, QStringLiteral("<P>"), kLineEnd};
    // One allocation, one copy of each part.
    qsizetype size = 0;
    for (const QString &part : parts)
        size += part.size();
    QString entry;
    entry.reserve(size);
    for (const QString &part : parts)
        entry += part;
    return entry;
}

// -------------------------------------------------------------- UserEdits
//
// The user's own edits of a site-map box, for the undo and redo keys (Ctrl+Z,
// Ctrl+Shift+Z). The box's document keeps no undo history of its own: that
// would hold a step for every entry the crawl puts in, and Ctrl+Z would take
// the entries out again. This keeps the user's edits alone, each as the text
// it replaced and the text that replaced it, and moves them along when the
// crawl puts text in front of them. So what the crawl puts in is never undone
// and never kept twice; the work it costs is a step per user's edit kept, at
// each put-in of held entries, not per page.

namespace {

class UserEdits : public QObject {
public:
    // The box's one history of the user's edits; made on first use.
    static UserEdits *of(MultiLineTextBox *box);

    // The program puts `length` characters in at `position` of the text as it
    // stands: the user's edits behind it move along. While `programEditing`
    // is set, changes to the box are the program's and are not recorded.
    void programInserted(int position, int length);
    bool programEditing = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One edit: at `position`, `removed` became `added`.
    struct Edit {
        int position = 0;
        QString removed;
        QString added;
    };
    // Edits kept for undo at most; the oldest go first.
    static constexpr qsizetype kMostEdits = 1000;
    // Characters on either side of the selection that the text before an
    // input is kept of: what a key, a paste or a drop replaces lies there.
    static constexpr int kAround = 4096;

    explicit UserEdits(MultiLineTextBox *box);
    QString textAt(int position, int length) const;
    void keepTextAroundSelection();
    void changed(int position, int removedCount, int addedCount);
    void record(Edit edit);
    void clear();
    // Carries `length` characters put in at `at` (in the text as it stands)
    // through `edits`, the latest first: each edit stands in its text as
    // `inPlace` and would leave `other` there. Text put in where the user's
    // own text begins goes in front of it; where the user deleted text, the
    // text comes back in front of what was put in. False when it went in amid
    // an edit's text.
    static bool carry(std::vector<Edit> &edits, int at, int length, QString Edit::*inPlace, QString Edit::*other);
    // Replaces `from` at `position` with `to`; false (and nothing changed)
    // when the box does not hold `from` there.
    bool replace(int position, const QString &from, const QString &to);
    // Undoes or redoes the last edit of `from` (its `inPlace` text becomes
    // `other`) and keeps it in `to`.
    void step(std::vector<Edit> &from, std::vector<Edit> &to, QString Edit::*inPlace, QString Edit::*other);

    MultiLineTextBox *m_box;
    std::vector<Edit> m_undo; // oldest first, each at its place in the text after it
    std::vector<Edit> m_redo; // the last undone last, each at its place in the text as it stands before it
    bool m_replacing = false;
    // The text around the selection before the user's input, from
    // m_aroundStart on. Valid while that input is handled; the changes it
    // makes keep it current.
    QString m_around;
    int m_aroundStart = -1;
};

const char kUserEditsName[] = "siteMapUserEdits";

UserEdits *UserEdits::of(MultiLineTextBox *box)
{
    if (auto *found = box->findChild<QObject *>(QLatin1String(kUserEditsName), Qt::FindDirectChildrenOnly))
        return static_cast<UserEdits *>(found);
    return new UserEdits(box);
}

UserEdits::UserEdits(MultiLineTextBox *box) : QObject(box), m_box(box)
{
    setObjectName(QLatin1String(kUserEditsName));
    box->setUndoRedoEnabled(false);
    box->installEventFilter(this);
    box->viewport()->installEventFilter(this);
    connect(box->document(), &QTextDocument::contentsChange, this, &UserEdits::changed);
}

QString UserEdits::textAt(int position, int length) const
{
    QTextCursor cursor(m_box->document());
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

bool UserEdits::eventFilter(QObject *, QEvent *event)
{
    const auto undoKey = [this](QEvent *event) {
        const auto *key = static_cast<QKeyEvent *>(event);
        return !m_box->isReadOnly() && (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo));
    };
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        if (undoKey(event)) {
            event->accept(); // the key comes to the box, whatever shortcut the window has
            return true;
        }
        keepTextAroundSelection();
        break;
    case QEvent::KeyPress:
        if (undoKey(event)) {
            m_box->TakeHeldText(); // the edits' places count the entries held
            if (static_cast<QKeyEvent *>(event)->matches(QKeySequence::Undo))
                step(m_undo, m_redo, &Edit::added, &Edit::removed);
            else
                step(m_redo, m_undo, &Edit::removed, &Edit::added);
            return true;
        }
        keepTextAroundSelection();
        break;
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::ContextMenu:
    case QEvent::Drop:
        keepTextAroundSelection();
        break;
    default:
        break;
    }
    return false;
}

void UserEdits::keepTextAroundSelection()
{
    // Entries held back go in first, so that the kept text is the text the
    // input finds.
    m_box->TakeHeldText();
    const QTextCursor selection = m_box->textCursor();
    const int last = m_box->document()->characterCount() - 1;
    m_aroundStart = std::max(0, selection.selectionStart() - kAround);
    const int end = std::min(last, selection.selectionEnd() + kAround);
    m_around = textAt(m_aroundStart, end - m_aroundStart);
    // Kept for this input only: anything that changes the text later is no
    // longer the input's.
    QMetaObject::invokeMethod(
        this, [this] { m_aroundStart = -1; m_around.clear(); }, Qt::QueuedConnection);
}

void UserEdits::changed(int position, int removedCount, int addedCount)
{
    if (programEditing || m_replacing)
        return;
    const int offset = position - m_aroundStart;
    const bool kept = offset >= 0 && offset + removedCount <= m_around.size();
    if (m_aroundStart < 0 || (removedCount > 0 && !kept)) {
        // A change of the program's own (a new text), or one whose old text
        // was not kept: the edits before it no longer fit the text.
        m_aroundStart = -1;
        clear();
        return;
    }
    Edit edit{position, kept ? m_around.mid(offset, removedCount) : QString(), textAt(position, addedCount)};
    if (kept)
        m_around.replace(offset, removedCount, edit.added);
    else if (offset < 0)
        m_aroundStart += addedCount; // put in before the kept text (a middle-button paste)
    if (edit.removed != edit.added)
        record(std::move(edit));
}

void UserEdits::record(Edit edit)
{
    m_redo.clear();
    if (!m_undo.empty()) {
        Edit &last = m_undo.back();
        // Typing, Backspace and Delete one character after the other make one step.
        if (last.removed.isEmpty() && edit.removed.isEmpty() && edit.position == last.position + last.added.size()) {
            last.added += edit.added;
            return;
        }
        if (last.added.isEmpty() && edit.added.isEmpty() && edit.position + edit.removed.size() == last.position) {
            last.position = edit.position;
            last.removed.prepend(edit.removed);
            return;
        }
        if (last.added.isEmpty() && edit.added.isEmpty() && edit.position == last.position) {
            last.removed += edit.removed;
            return;
        }
    }
    m_undo.push_back(std::move(edit));
    if (qsizetype(m_undo.size()) > kMostEdits)
        m_undo.erase(m_undo.begin());
}

void UserEdits::clear()
{
    m_undo.clear();
    m_redo.clear();
}

bool UserEdits::carry(std::vector<Edit> &edits, int at, int length, QString Edit::*inPlace, QString Edit::*other)
{
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
        const QString &here = (*edit).*inPlace;
        if (at < edit->position || (at == edit->position && !here.isEmpty()))
            edit->position += length;
        else if (at >= edit->position + here.size())
            at += int(((*edit).*other).size() - here.size());
        else
            return false;
    }
    return true;
}

void UserEdits::programInserted(int position, int length)
{
    m_aroundStart = -1; // the text kept before an input is no longer the text
    // Undo steps stand in the text as it was right after each, redo steps in
    // the text as it will be right before each.
    if (!carry(m_undo, position, length, &Edit::added, &Edit::removed)
        || !carry(m_redo, position, length, &Edit::removed, &Edit::added))
        clear(); // put in amid the user's own text: the steps no longer hold
}

bool UserEdits::replace(int position, const QString &from, const QString &to)
{
    if (position < 0 || position + from.size() >= m_box->document()->characterCount()
        || textAt(position, int(from.size())) != from) {
        clear();
        return false;
    }
    m_replacing = true;
    QTextCursor cursor(m_box->document());
    cursor.setPosition(position);
    cursor.setPosition(position + int(from.size()), QTextCursor::KeepAnchor);
    cursor.insertText(to);
    m_replacing = false;
    m_box->setTextCursor(cursor);
    return true;
}

void UserEdits::step(std::vector<Edit> &from, std::vector<Edit> &to, QString Edit::*inPlace, QString Edit::*other)
{
    if (from.empty())
        return;
    Edit edit = std::move(from.back());
    from.pop_back();
    if (replace(edit.position, edit.*inPlace, edit.*other))
        to.push_back(std::move(edit));
}

} // namespace

// ----------------------------------------------------------------------- Growth

// Puts the crawl's entries into the box: where the marks stand, what is held
// back until the box asks for it, and the timer that puts it in while the
// box is on show.
struct Growth::Writer {
    QPointer<MultiLineTextBox> box;
    QPointer<UserEdits> userEdits;
    QString mark;
    QList<int> positions; // document positions of the marks, in order
    bool stale = true;    // the box changed in a way the positions do not show
    bool inserting = false;
    // Entries held back, in order: runs of entries in Latin-1 (one byte a
    // character) or, for entries beyond it, in UTF-16. The first run's
    // characters before frontDone are in the box already.
    struct Run {
        bool wide = false;
        QByteArray narrow;
        QString text;
        qsizetype size() const { return wide ? text.size() : narrow.size(); }
    };
    std::deque<Run> held;
    qsizetype frontDone = 0;
    bool putInSoon = false; // a timer will put held entries in a shown box

    void hold(const QString &entry);
    // Puts in what is held: all of it, or (limit >= 0) about limit
    // characters, up to a line end, and the rest a moment later while the
    // box is on show, so that a large store never freezes the window.
    void putHeldIn(qsizetype limit);
    QString takeHeld(qsizetype limit);
    void putInLater(std::weak_ptr<Writer> self, int ms);
    void insertNow(const QString &plain);
};

// About a hundredth of a second of work for the box's document.
constexpr qsizetype kSlice = qsizetype(1) << 18;

namespace {

// An entry that holds the mark, or that makes one with the text around it,
// adds a place that the shifted positions do not show.
bool mayMakeMark(const QString &entry, const QString &mark)
{
    if (entry.contains(mark) || (entry.size() < mark.size() && mark.contains(entry)))
        return true;
    for (qsizetype k = 1; k < mark.size(); ++k) {
        if (entry.startsWith(QStringView(mark).right(k)) || entry.endsWith(QStringView(mark).left(k)))
            return true;
    }
    return false;
}

bool isLatin1(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

} // namespace

void Growth::Writer::hold(const QString &entry)
{
    const bool wide = !isLatin1(entry);
    if (held.empty() || held.back().wide != wide)
        held.push_back(Run{wide, {}, {}});
    Run &run = held.back();
    if (wide)
        run.text += entry;
    else
        run.narrow += entry.toLatin1();
}

QString Growth::Writer::takeHeld(qsizetype limit)
{
    QString out;
    while (!held.empty() && (limit < 0 || out.size() < limit)) {
        const Run &run = held.front();
        const qsizetype size = run.size();
        qsizetype end = size;
        if (limit >= 0 && size - frontDone > limit - out.size()) {
            // Up to the first line end beyond the allowance: entries end in one.
            const qsizetype from = frontDone + (limit - out.size()) - 1;
            const qsizetype lineEnd = run.wide ? run.text.indexOf(QLatin1Char('\n'), from) : run.narrow.indexOf('\n', from);
            if (lineEnd >= 0)
                end = lineEnd + 1;
        }
        if (run.wide)
            out += QStringView(run.text).mid(frontDone, end - frontDone);
        else
            out += QLatin1String(run.narrow.constData() + frontDone, end - frontDone);
        if (end == size) {
            held.pop_front();
            frontDone = 0;
        } else {
            frontDone = end;
        }
    }
    return out;
}

void Growth::Writer::putHeldIn(qsizetype limit)
{
    const QString text = takeHeld(limit);
    if (!text.isEmpty())
        insertNow(text);
}

void Growth::Writer::putInLater(std::weak_ptr<Writer> self, int ms)
{
    if (putInSoon || !box)
        return;
    putInSoon = true;
    QTimer::singleShot(ms, box.data(), [self] {
        const auto w = self.lock();
        if (!w)
            return;
        w->putInSoon = false;
        if (!w->box || !w->box->isVisible())
            return; // held until the box shows again or is read
        w->putHeldIn(kSlice);
        if (!w->held.empty())
            w->putInLater(self, 0);
    });
}

void Growth::Writer::insertNow(const QString &plain)
{
    if (!box)
        return;
    QTextDocument *document = box->document();
    if (stale) {
        positions.clear();
        const QString text = document->toRawText();
        for (qsizetype at = text.indexOf(mark); at >= 0; at = text.indexOf(mark, at + mark.size()))
            positions.append(int(at));
        stale = false;
    }
    if (positions.isEmpty())
        return;

    inserting = true;
    if (userEdits)
        userEdits->programEditing = true;
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    int shift = 0;
    for (int &position : positions) {
        position += shift;
        cursor.setPosition(position);
        cursor.insertText(plain);
        const int added = cursor.position() - position;
        if (userEdits)
            userEdits->programInserted(position, added);
        shift += added;
        position += added;
    }
    cursor.endEditBlock();
    inserting = false;
    if (userEdits)
        userEdits->programEditing = false;
    if (mayMakeMark(plain, mark))
        stale = true;
}

Growth::Growth(MultiLineTextBox *box, QString mark)
    : m_writer(std::make_shared<Writer>())
{
    m_writer->box = box;
    m_writer->mark = std::move(mark);
    if (!box)
        return;
    m_writer->userEdits = UserEdits::of(box);
    // The connection ends with the box; a Growth gone before it leaves it idle.
    const std::weak_ptr<Writer> writer = m_writer;
    QObject::connect(box->document(), &QTextDocument::contentsChange, box, [writer](int, int, int) {
        if (const auto w = writer.lock(); w && !w->inserting)
            w->stale = true;
    });
    // The box keeps what is held until it asks for it: all of it, or when it
    // shows, a first slice and the rest in slices between events.
    box->SetHolder(m_writer.get(), [held = m_writer](bool all) {
        held->putHeldIn(all ? -1 : kSlice);
        if (!held->held.empty())
            held->putInLater(held, 0);
    });
}

void Growth::Insert(const QString &entry)
{
    Writer &w = *m_writer;
    if (!w.box || w.mark.isEmpty() || entry.isEmpty())
        return;

    QString plain = entry;
    plain.replace(kLineEnd, QLatin1String("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    if (w.box->Holder() == &w && !mayMakeMark(plain, w.mark)) {
        w.hold(plain);
        // A shown box takes what is held a tenth of a second later at most.
        if (w.box->isVisible())
            w.putInLater(m_writer, 100);
        return;
    }
    w.box->TakeHeldText(); // whatever is held goes first
    w.insertNow(plain);
}

// ------------------------------------------------------------------------- Save

void Save(CommonDialog &dialog, const QString &filter, const std::function<QString()> &text)
{
    const BusyPointer busy;
    dialog.Filter = filter;
    dialog.FileName.clear();
    dialog.ShowSave();
    if (dialog.FileName.isEmpty())
        return; // cancelled
    // A file that cannot be written ends the command as quietly as a written one.
    TextFile::WriteTextFileAtomic(dialog.FileName, text() + kLineEnd);
}

} // namespace SiteMap
