#include "parser/scanner.h"

namespace {

bool IsBlankChar(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

bool IsNonBlank(QStringView ch)
{
    return ch.isEmpty() || !IsBlankChar(ch.front());
}

int SkipBlanks(QStringView line, int start)
{
    // Positions below 1 name no character; start at the first one instead of
    // reading before the line.
    const qsizetype length = line.size();
    for (qsizetype p = start < 1 ? 1 : start; p <= length; ++p) {
        if (!IsBlankChar(line[p - 1]))
            return int(p);
    }
    return -1;
}

QString ReadToken(QStringView line, int start, QStringView delimiters, int &position)
{
    const int length = int(line.size());
    const int first = SkipBlanks(line, start);
    if (first == -1) {
        position = length;
        return {};
    }
    // The scan stops short of the last position: a token never takes the
    // line's last character, which is left for the caller to read next.
    int p = first;
    while (p < length) {
        const QChar c = line[p - 1];
        if (IsBlankChar(c) || delimiters.contains(c))
            break;
        ++p;
    }
    position = p;
    return line.sliced(first - 1, p - first).toString();
}
