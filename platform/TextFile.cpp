/*
 * Turns raw file bytes into text and back. Decoding keeps the whole buffer as UTF-8 when it is
 * strictly valid, and otherwise decides each line on its own between UTF-8 and the built-in
 * Windows-1252 table. ReadTextFile reads a file and passes its bytes through that decoding.
 * SplitLines breaks the result at CR LF, lone CR or lone LF. Writing encodes UTF-8 through
 * QSaveFile, so the target is only replaced once every byte has been written.
 */
#include "TextFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// Windows-1252 for 0x80..0x9F; every other byte is the code point of its value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98
};

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);
const QString kCrLf = QStringLiteral("\r\n");

} // namespace

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence.
bool TextFile::IsValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        // The narrowed ranges reject overlong forms (E0, F0), surrogates (ED A0 80 fails because
        // A0 is above 9F) and values above U+10FFFF (F4).
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        // C0 and C1 fall to the refusal below, since they could only start overlong two-byte
        // forms.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0)
                low = 0xA0;
            if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0)
                low = 0x90;
            if (b == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // The length test comes first, so p[1] is never read past the end.
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        p += length;
    }
    return true;
}

QString TextFile::FromWindows1252(QByteArrayView bytes)
{
    // Every byte maps to exactly one UTF-16 unit, so the size is known in advance.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = QChar(b >= 0x80 && b <= 0x9F ? kWindows1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

QString TextFile::DecodeText(const QByteArray &bytes)
{
    const QByteArrayView body = bytes.startsWith(kUtf8Bom) ? QByteArrayView(bytes).sliced(kUtf8Bom.size())
                                                           : QByteArrayView(bytes);
    if (IsValidUtf8(body))
        return QString::fromUtf8(body);
    // Decided line by line: a file saved as UTF-8 that picked up one stray
    // byte keeps every other line as it was written.
    QString text;
    // UTF-8 never yields more characters than bytes, so this is an upper bound.
    text.reserve(body.size());
    const qsizetype n = body.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && body[end] != '\r' && body[end] != '\n')
            ++end;
        const QByteArrayView line = body.sliced(start, end - start);
        text += IsValidUtf8(line) ? QString::fromUtf8(line) : FromWindows1252(line);
        // A whole run of CR and LF bytes is copied as is; in "a\r\n\r\nb", "a" and "b" are judged
        // separately.
        for (; end < n && (body[end] == '\r' || body[end] == '\n'); ++end)
            text += QLatin1Char(body[end]);
        start = end;
    }
    return text;
}

bool TextFile::ReadTextFile(const QString &path, QString *text)
{
    // Emptied first, so every failure leaves `text` empty.
    text->clear();
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // readAll can return a partial buffer after an error, so the error is checked explicitly.
    if (file.error() != QFileDevice::NoError)
        return false;
    *text = DecodeText(bytes);
    return true;
}

QStringList TextFile::SplitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        // CR LF counts as one line end: "a\r\nb" gives "a" and "b", and "\r\n" gives one empty
        // line because start then equals n.
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Trailing text with no line end becomes the last line; an empty text adds none.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

bool TextFile::WriteTextFileAtomic(const QString &path, const QString &text)
{
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    // Unbuffered, so that a short write (a full disk) shows in write()'s count:
    // commit() alone does not notice a failure of its final flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false; // the temporary file goes with `file`
    }
    // commit renames the temporary file over the target; when it fails, the old file is left as it
    // was.
    return file.commit();
}

bool TextFile::WriteLinesAtomic(const QString &path, const QStringList &lines)
{
    QString text;
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + kCrLf.size();
    text.reserve(size);
    for (const QString &line : lines) {
        text += line;
        text += kCrLf;
    }
    return WriteTextFileAtomic(path, text);
}
