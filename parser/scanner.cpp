#include "parser/scanner.h"

namespace {

bool IsBlankChar(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The characters that end a token: blanks and the delimiters. ASCII ones are
// looked up in a bit set built once per token, since every character of a
// token is tested; others walk the delimiter set.
class TokenEnds
{
public:
    explicit TokenEnds(QStringView delimiters)
        : delimiters_(delimiters)
    {
        Set(u' ');
        Set(u'\t');
        for (const QChar d : delimiters) {
            if (d.unicode() < 128)
                Set(d.unicode());
        }
    }

    bool Contains(QChar c) const
    {
        const char16_t u = c.unicode();
        if (u < 128)
            return (ascii_[u >> 6] >> (u & 63)) & 1;
        return delimiters_.contains(c);
    }

private:
    void Set(char16_t u) { ascii_[u >> 6] |= quint64(1) << (u & 63); }

    quint64 ascii_[2] = {0, 0};
    QStringView delimiters_;
};

// SkipBlanks, in reach of the token reader's inlining.
inline int FirstNonBlank(QStringView line, int start)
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

} // namespace

bool IsNonBlank(QStringView ch)
{
    return ch.isEmpty() || !IsBlankChar(ch.front());
}

int SkipBlanks(QStringView line, int start)
{
    return FirstNonBlank(line, start);
}

QStringView ReadTokenView(QStringView line, int start, QStringView delimiters, int &position)
{
    const int length = int(line.size());
    const int first = FirstNonBlank(line, start);
    if (first == -1) {
        position = length;
        return {};
    }
    // The scan stops short of the last position: a token never takes the
    // line's last character, which is left for the caller to read next.
    const TokenEnds ends(delimiters);
    int p = first;
    while (p < length && !ends.Contains(line[p - 1]))
        ++p;
    position = p;
    return line.sliced(first - 1, p - first);
}

QString ReadToken(QStringView line, int start, QStringView delimiters, int &position)
{
    return ReadTokenView(line, start, delimiters, position).toString();
}
