#include "ProfileFile.h"

#include "TextFile.h"
#include "TextRules.h"

#include <QFileInfo>
#include <QStringList>

namespace {

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// A trimmed value enclosed in a pair of the same quote loses that pair.
bool isEnclosedInQuotes(const QString &value)
{
    return value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
}

bool isComment(const QString &trimmedLine)
{
    return trimmedLine.startsWith(QLatin1Char(';'));
}

// True for a section header line ("[Name]"); gives its name, trimmed.
bool isSectionHeader(const QString &line, QString *name = nullptr)
{
    const QString trimmed = TrimSpacesAndTabs(line);
    if (!trimmed.startsWith(QLatin1Char('[')))
        return false;
    if (name) {
        const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
        *name = TrimSpacesAndTabs(close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1));
    }
    return true;
}

struct KeyLine {
    QString key;   // trimmed
    QString value; // trimmed, quotes still on
};

// Splits "key = value"; false for lines that hold no key.
bool splitKeyLine(const QString &line, KeyLine *out)
{
    const QString trimmed = TrimSpacesAndTabs(line);
    if (trimmed.isEmpty() || isComment(trimmed) || trimmed.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    out->key = TrimSpacesAndTabs(trimmed.left(eq));
    out->value = TrimSpacesAndTabs(trimmed.mid(eq + 1));
    return !out->key.isEmpty();
}

bool sameName(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// The index of the first header of `section`, or -1.
qsizetype findSection(const QStringList &lines, const QString &section)
{
    const QString wanted = TrimSpacesAndTabs(section);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name;
        if (isSectionHeader(lines.at(i), &name) && sameName(name, wanted))
            return i;
    }
    return -1;
}

// One past the last line of the section whose header is at `header`.
qsizetype sectionEnd(const QStringList &lines, qsizetype header)
{
    qsizetype i = header + 1;
    while (i < lines.size() && !isSectionHeader(lines.at(i)))
        ++i;
    return i;
}

// The index of the first line of the section that holds `key`, or -1.
qsizetype findKey(const QStringList &lines, qsizetype header, const QString &key, KeyLine *found)
{
    const QString wanted = TrimSpacesAndTabs(key);
    const qsizetype end = sectionEnd(lines, header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (splitKeyLine(lines.at(i), found) && sameName(found->key, wanted))
            return i;
    }
    return -1;
}

QString encodeValue(const QString &value)
{
    if (TrimSpacesAndTabs(value) != value || isEnclosedInQuotes(value))
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

bool acceptableNames(const QString &section, const QString &key)
{
    const QString k = TrimSpacesAndTabs(key);
    if (k.isEmpty() || k.contains(QLatin1Char('=')) || k.startsWith(QLatin1Char(';'))
        || k.startsWith(QLatin1Char('[')) || hasLineBreak(k))
        return false;
    return !section.contains(QLatin1Char(']')) && !hasLineBreak(section);
}

} // namespace

QString GetPrivateProfileString(const QString &section, const QString &key,
                                const QString &defaultValue, const QString &fileName)
{
    QString text;
    if (!TextFile::ReadTextFile(fileName, &text))
        return defaultValue;
    const QStringList lines = TextFile::SplitLines(text);
    const qsizetype header = findSection(lines, section);
    if (header < 0)
        return defaultValue;
    KeyLine found;
    if (findKey(lines, header, key, &found) < 0)
        return defaultValue;
    if (isEnclosedInQuotes(found.value))
        return found.value.mid(1, found.value.size() - 2);
    return found.value;
}

bool WritePrivateProfileString(const QString &section, const QString &key,
                               const QString &value, const QString &fileName)
{
    if (!acceptableNames(section, key) || hasLineBreak(value) || fileName.isEmpty())
        return false;

    QStringList lines;
    if (QFileInfo::exists(fileName)) {
        QString text;
        if (!TextFile::ReadTextFile(fileName, &text))
            return false; // never replace a file we could not read
        lines = TextFile::SplitLines(text);
    }

    const QString encoded = encodeValue(value);
    const qsizetype header = findSection(lines, section);
    if (header < 0) {
        lines.append(QLatin1Char('[') + TrimSpacesAndTabs(section) + QLatin1Char(']'));
        lines.append(TrimSpacesAndTabs(key) + QLatin1Char('=') + encoded);
        return TextFile::WriteLinesAtomic(fileName, lines);
    }

    KeyLine found;
    const qsizetype at = findKey(lines, header, key, &found);
    if (at >= 0) {
        lines[at] = found.key + QLatin1Char('=') + encoded;
    } else {
        // After the section's last line that is not blank, before any blank
        // lines that separate it from what follows.
        qsizetype insertAt = sectionEnd(lines, header);
        while (insertAt > header + 1 && TrimSpacesAndTabs(lines.at(insertAt - 1)).isEmpty())
            --insertAt;
        lines.insert(insertAt, TrimSpacesAndTabs(key) + QLatin1Char('=') + encoded);
    }
    return TextFile::WriteLinesAtomic(fileName, lines);
}
