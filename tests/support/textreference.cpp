/*
 * A reference version of line splitting and joining, written directly over decoded text.
 * SplitLines scans character by character and cuts at each break, and JoinLines puts CR LF after
 * every line; for example, "a\nb" splits into a and b and joins back as "a\r\nb\r\n".
 */
#include "support/textreference.h"

QStringList SplitLines(QStringView text)
{
    QStringList list;
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text = text.first(nul);
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        list.append(text.sliced(start, i - start).toString());
        // CR followed by LF is one break: the LF is skipped so that it does not end an extra empty
        // line, and "a\r\n\r\nb" gives a, an empty line, and b.
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Text after the last break becomes the final line; when the text ends on a break, nothing
    // more is added.
    if (start < size)
        list.append(text.sliced(start).toString());
    return list;
}

QString JoinLines(const QStringList &list)
{
    qsizetype total = 0;
    for (const QString &line : list)
        total += line.size() + 2;
    QString text;
    text.reserve(total);
    for (const QString &line : list) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

