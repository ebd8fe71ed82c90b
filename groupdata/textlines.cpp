#include "groupdata/textlines.h"

#include "base/bytesearch.h"
#include "base/hugepages.h"

#include <algorithm>
#include <array>
#include <cstring>

QString MarkerLine(QStringView innerName)
{
    qsizetype cut = -1;
    for (qsizetype i = innerName.size() - 1; i >= 0; --i) {
        if (innerName[i] == u'\\' || innerName[i] == u':') {
            cut = i;
            break;
        }
    }
    QString marker = MarkerPrefix.toString();
    marker.append(innerName.sliced(cut + 1));
    return marker;
}

TextLines &TextLines::operator=(const QStringList &lines)
{
    clear();
    append(lines);
    return *this;
}

void TextLines::clear()
{
    bytes_.clear();
    markers_.clear();
    spans_.clear();
}

void TextLines::AddSpan(qsizetype start, qsizetype length, quint32 flag)
{
    // Places are 32-bit: a text of 4 GB, or a line of 2 GB, is refused.
    if (start < 0 || start > qsizetype(0xFFFFFFFFu) || length < 0 || length >= qsizetype(MarkerBit))
        qBadAlloc();
    spans_.push_back({quint32(start), quint32(length) | flag});
}

void TextLines::AppendMarker(QStringView innerName)
{
    const QByteArray marker = EncodeAnsi(MarkerLine(innerName));
    AddSpan(markers_.size(), marker.size(), MarkerBit);
    markers_ += marker;
}

void TextLines::Grow(qsizetype more)
{
    const qsizetype wanted = bytes_.size() + more;
    if (wanted <= bytes_.capacity())
        return;
    const qsizetype capacity = std::max(wanted, bytes_.capacity() + bytes_.capacity() / 2);
    bytes_.reserve(qsizetype(HugePageRoom(size_t(capacity))));
    AdviseHugePages(bytes_.data(), size_t(bytes_.capacity()));
}

void TextLines::Reserve(qsizetype bytes, qsizetype lines)
{
    Grow(bytes - bytes_.size());
    spans_.reserve(size_t(lines));
}

void TextLines::AppendLineBytes(QByteArrayView line)
{
    Grow(line.size());
    AddSpan(bytes_.size(), line.size());
    bytes_.append(line.data(), line.size());
}

void TextLines::append(const QStringList &lines)
{
    for (const QString &line : lines)
        AppendLineBytes(EncodeAnsi(line));
}

void TextLines::AppendFile(QStringView innerName, QByteArray &&bytes)
{
    if (!bytes_.isEmpty()) {
        AppendFile(innerName, QByteArrayView(bytes));
        return;
    }
    AppendMarker(innerName);
    bytes_ = std::move(bytes);
    AdviseHugePages(bytes_.data(), size_t(bytes_.size()));
    // The split stops at a NUL and drops it and all after it.
    SplitFrom(0);
}

void TextLines::AppendFile(QStringView innerName, QByteArrayView bytes)
{
    AppendMarker(innerName);
    AppendText(bytes);
}

void TextLines::AppendText(QByteArrayView bytes)
{
    const qsizetype from = bytes_.size();
    Grow(bytes.size());
    bytes_.append(bytes.data(), bytes.size());
    // The split stops at a NUL and drops it and all after it.
    SplitFrom(from);
}

void TextLines::SplitFrom(qsizetype from)
{
    // Room for the lines of a text like the game's (some 45 bytes a line),
    // asked for once: growing step by step copies the places again and
    // again, and each copy touches memory the system must first provide.
    // Across files the room grows by half at least, so that a group of many
    // small files copies its places a few times, not once per file.
    const size_t wanted = spans_.size() + size_t((bytes_.size() - from) / 32) + 1;
    if (wanted > spans_.capacity()) {
        const size_t lines = std::max(wanted, spans_.capacity() + spans_.capacity() / 2);
        const bool fresh = spans_.size() * sizeof(Span) < 4096;
        spans_.reserve(HugePageRoom(lines * sizeof(Span)) / sizeof(Span));
        // Room that took over only a few places is as good as new.
        if (fresh)
            PrepareHugePages(spans_.data(), spans_.capacity() * sizeof(Span));
        else
            AdviseHugePages(spans_.data(), spans_.capacity() * sizeof(Span));
    }
    // Lines end at CR LF, a lone CR or a lone LF; a break at the very end
    // starts no further line.
    const char *base = bytes_.constData();
    const qsizetype end = bytes_.size();
    // Places are 32-bit: a text of 4 GB, or a line of 2 GB, is refused.
    if (end > qsizetype(0xFFFFFFFFu))
        qBadAlloc();
    qsizetype p = from;
    while (p < end) {
        qsizetype q = FindAnyByte<'\r', '\n', '\0'>(base, p, end);
        if (q < end && base[q] == '\0') {
            // A NUL ends the text: what stands before it is the last line.
            if (q > p)
                AddSpan(p, q - p);
            bytes_.truncate(q);
            return;
        }
        if (q - p >= qsizetype(MarkerBit))
            qBadAlloc();
        spans_.push_back({quint32(p), quint32(q - p)});
        if (q < end && base[q] == '\r' && q + 1 < end && base[q + 1] == '\n')
            ++q;
        p = q + 1;
    }
}

QString TextLines::at(qsizetype i) const
{
    QString text;
    AppendDecodedAnsi(text, Line(i));
    return text;
}

qsizetype TextLines::indexOf(const QString &line) const
{
    const QByteArray wanted = EncodeAnsi(line);
    for (qsizetype i = 0; i < size(); ++i) {
        if (Line(i) == QByteArrayView(wanted) && at(i) == line)
            return i;
    }
    return -1;
}

QStringList TextLines::ToStringList() const
{
    QStringList lines;
    lines.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        lines.append(at(i));
    return lines;
}

QByteArray TextLines::CrLfBytes() const
{
    QByteArray out;
    out.reserve(bytes_.size() + markers_.size() + 2 * size());
    for (qsizetype i = 0; i < size(); ++i) {
        const QByteArrayView line = Line(i);
        out.append(line.data(), line.size());
        out.append("\r\n", 2);
    }
    return out;
}

bool TextLines::operator==(const QStringList &lines) const
{
    if (lines.size() != size())
        return false;
    for (qsizetype i = 0; i < size(); ++i) {
        if (at(i) != lines[i])
            return false;
    }
    return true;
}

bool TextLines::operator==(const TextLines &other) const
{
    if (other.size() != size())
        return false;
    for (qsizetype i = 0; i < size(); ++i) {
        if (Line(i) != other.Line(i))
            return false;
    }
    return true;
}
