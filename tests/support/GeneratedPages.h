// Pages of the shapes that pattern calls meet on the web, made from a seed so
// that a test or a bench gets the same page every time: HTML with short and
// long lines, the same on one line, prose of long words, hex runs (hashes and
// keys) and inline pictures (base64 and percent-encoded data addresses).
#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <functional>

namespace GeneratedPages {

inline const QStringList &words()
{
    static const QStringList list = {
        "the", "fresh", "bread", "and", "cakes", "every", "day", "of", "week", "call", "us", "on", "or",
        "write", "to", "our", "shop", "information", "contact", "about", "company", "since", "1999",
        "order", "online", "delivery", "free", "Price", "Europe", "with", "from", "for", "We", "are",
        "a", "family", "business", "in", "town", "centre", "opening", "hours", "Monday", "Friday"};
    return list;
}

class Writer {
public:
    explicit Writer(quint32 seed) : m_random(seed) {}

    int below(int n) { return int(m_random.bounded(n)); }
    QString word() { return words().at(below(int(words().size()))); }

    QString sentence(int minimumLength)
    {
        QString text = word();
        text[0] = text[0].toUpper();
        while (text.size() < minimumLength)
            text += QLatin1Char(' ') + word();
        return text + (below(4) == 0 ? QStringLiteral("! ") : QStringLiteral(". "));
    }

    QString run(int length, const char *alphabet)
    {
        const int size = int(qstrlen(alphabet));
        QString text;
        text.reserve(length);
        for (int k = 0; k < length; ++k)
            text += QLatin1Char(alphabet[below(size)]);
        return text;
    }

    QString hex(int length) { return run(length, "0123456789abcdef"); }
    QString address()
    {
        return word() + QLatin1Char('.') + word() + QLatin1Char('@') + word() + QStringLiteral("-example.com");
    }

private:
    QRandomGenerator m_random;
};

inline QString htmlHead(Writer &w)
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head>\n<title>") + w.sentence(20)
           + QStringLiteral("</title>\n<meta name=\"description\" content=\"") + w.sentence(120)
           + QStringLiteral("\">\n<style type=\"text/css\">body { color: #333; } p { margin: 0 }</style>\n"
                            "<script type=\"text/javascript\">var a = 1 < 2; var b = \"x\";</script>\n</head><body>\n");
}

// Paragraphs, links and addresses, lines of 60 to 400 characters.
inline QString html(qsizetype size, quint32 seed)
{
    Writer w(seed);
    QString page = htmlHead(w);
    while (page.size() < size) {
        switch (w.below(6)) {
        case 0:
            page += QStringLiteral("<p class=\"item\">") + w.sentence(60 + w.below(340)) + QStringLiteral("</p>\n");
            break;
        case 1:
            page += QStringLiteral("<a href=\"/%1/%2.html\">%3</a> | <a href='http://www.%1-example.org/?q=%2&amp;p=%4'>%2</a>\n")
                        .arg(w.word(), w.word(), w.sentence(10))
                        .arg(w.below(100));
            break;
        case 2:
            page += QStringLiteral("<div><h2>%1</h2><span>Mail %2 or %3</span></div>\n")
                        .arg(w.sentence(15), w.address(), w.address());
            break;
        case 3:
            page += QStringLiteral("<!-- %1 -->\n<ul><li>%2</li><li>%3</li></ul>\n")
                        .arg(w.sentence(30), w.sentence(30), w.sentence(50));
            break;
        case 4:
            page += QStringLiteral("<p>&copy; 2026 %1 &amp; %2 &#8212; %3</p>\n").arg(w.word(), w.word(), w.sentence(80));
            break;
        default:
            page += QStringLiteral("<table><tr><td>%1</td><td>%2</td><td>%3</td></tr></table>\n")
                        .arg(w.below(100000))
                        .arg(w.sentence(20), w.word());
            break;
        }
    }
    return page + QStringLiteral("</body></html>\n");
}

// The same page with its line breaks taken out, as the loops read pages.
inline QString oneLine(qsizetype size, quint32 seed)
{
    QString page = html(size, seed);
    page.remove(QLatin1Char('\n'));
    return page;
}

// Pieces that `piece` writes, one after the other, up to `size` characters.
inline QString pieces(qsizetype size, quint32 seed, const std::function<QString(Writer &)> &piece)
{
    Writer w(seed);
    QString page;
    while (page.size() < size)
        page += piece(w);
    return page;
}

// Prose in lines a little longer and a little shorter than 200 characters.
inline QString longLines(qsizetype size, quint32 seed)
{
    return pieces(size, seed, [](Writer &w) { return w.sentence(150 + w.below(100)) + QStringLiteral("\r\n"); });
}

// Prose with words of letters and digits up to thousands of characters long.
inline QString longWords(qsizetype size, quint32 seed)
{
    return pieces(size, seed, [](Writer &w) {
        const int length = w.below(8) == 0 ? 200 + w.below(3000) : 20 + w.below(60);
        return w.sentence(40) + w.run(length, "abcdefghijklmnopqrstuvwxyz0123456789") + QLatin1Char(' ');
    });
}

// Prose with hashes, keys and hex runs of many lengths.
inline QString hexRuns(qsizetype size, quint32 seed)
{
    return pieces(size, seed, [](Writer &w) {
        const QString sentence = w.sentence(60);
        switch (w.below(4)) {
        case 0:
            return sentence + QStringLiteral("commit ") + w.hex(40) + QLatin1Char(' ');
        case 1:
            return sentence + QStringLiteral("sha256:") + w.hex(64) + QLatin1Char('\n');
        case 2:
            return sentence + QStringLiteral("key=") + w.hex(20 + w.below(100)) + QLatin1Char(' ');
        default:
            return sentence + QStringLiteral("#") + w.hex(6) + QStringLiteral("; ");
        }
    });
}

// HTML with pictures inline, in base64 (one word of up to 64 KB) and
// percent-encoded.
inline QString inlinePictures(qsizetype size, quint32 seed)
{
    Writer w(seed);
    QString page = htmlHead(w);
    while (page.size() < size) {
        page += QStringLiteral("<p>") + w.sentence(80) + QStringLiteral("</p>\n");
        if (w.below(2) == 0) {
            page += QStringLiteral("<img alt=\"") + w.word() + QStringLiteral("\" src=\"data:image/png;base64,")
                    + w.run(2000 + w.below(64000), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
                    + QStringLiteral("==\">\n");
        } else {
            page += QStringLiteral("<img src=\"data:image/svg+xml,%3Csvg%20xmlns%3D%22http%3A%2F%2Fwww.w3.org%2F2000%2Fsvg%22%3E");
            const int paths = 20 + w.below(400);
            for (int k = 0; k < paths; ++k)
                page += QStringLiteral("%3Cpath%20d%3D%22M%1.5-3h7v2.25%22%2F%3E").arg(w.below(100));
            page += QStringLiteral("%3C%2Fsvg%3E\">\n");
        }
    }
    return page;
}

struct Shape {
    const char *name;
    std::function<QString(qsizetype size, quint32 seed)> make;
};

inline const QList<Shape> &shapes()
{
    static const QList<Shape> list = {
        {"html", html},         {"one-line html", oneLine}, {"long lines", longLines},
        {"long words", longWords}, {"hex runs", hexRuns},   {"inline pictures", inlinePictures},
    };
    return list;
}

} // namespace GeneratedPages
