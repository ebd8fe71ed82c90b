#pragma once

#include "base/ansi.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <vector>

// The marker line put above each source file's lines in a group's text:
// "//QMFILE:" followed by the file's name without folders (the part after
// the last backslash or colon of the name inside the archive).
QString MarkerLine(QStringView innerName);
inline constexpr QStringView MarkerPrefix = u"//QMFILE:";

// A group's whole text as the bytes read (Windows-1252), in one buffer, with
// each line's place in it beside: a file's bytes are kept as they came, line
// breaks included, and only the lines' boundaries are recorded. Reading a
// line as text decodes it on the spot.
class TextLines
{
public:
    TextLines() = default;
    TextLines &operator=(const QStringList &lines);

    // Appends the marker line for innerName, then the lines of bytes (up to
    // the first NUL) by the splitting rule of the string list.
    void AppendFile(QStringView innerName, QByteArrayView bytes);
    // The same, taking the bytes over: the first file of a text becomes its
    // buffer without a copy.
    void AppendFile(QStringView innerName, QByteArray &&bytes);
    // Appends the lines of bytes (up to the first NUL) by the same rule,
    // without a marker line.
    void AppendText(QByteArrayView bytes);
    // Appends the marker line for innerName alone: a file that was not read.
    void AppendMarker(QStringView innerName);
    // Appends each text as one line, encoded to Windows-1252.
    void append(const QStringList &lines);
    void append(const QString &line) { append(QStringList{line}); }
    void clear();
    // Room for a text of so many bytes and lines, asked for before appending.
    void Reserve(qsizetype bytes, qsizetype lines);

    qsizetype size() const { return qsizetype(spans_.size()); }
    // The bytes of all lines together, line breaks of files included.
    qsizetype ByteSize() const { return bytes_.size() + markers_.size(); }
    bool isEmpty() const { return spans_.empty(); }
    // Line i's bytes, without its line break.
    QByteArrayView Line(qsizetype i) const
    {
        const Span &s = spans_[size_t(i)];
        const char *base = (s.Length & MarkerBit) ? markers_.constData() : bytes_.constData();
        return QByteArrayView(base + s.Start, s.Length & ~MarkerBit);
    }
    // Line i decoded; value() gives an empty text for a line that does not exist.
    QString at(qsizetype i) const;
    QString operator[](qsizetype i) const { return at(i); }
    QString value(qsizetype i) const { return i >= 0 && i < size() ? at(i) : QString(); }
    QString front() const { return at(0); }
    QString first() const { return at(0); }
    qsizetype indexOf(const QString &line) const;
    QStringList ToStringList() const;
    // The bytes of every line, the last one included, each followed by CR LF.
    QByteArray CrLfBytes() const;

    bool operator==(const QStringList &lines) const;
    bool operator==(const TextLines &other) const;

private:
    // A line's place: in the text's bytes, or, for a marker line (the high
    // bit of Length set), in the markers' bytes. Eight bytes a line.
    struct Span
    {
        quint32 Start;
        quint32 Length;
    };
    static constexpr quint32 MarkerBit = 0x80000000u;
    void AddSpan(qsizetype start, qsizetype length, quint32 flag = 0);
    void AppendLineBytes(QByteArrayView line);
    void SplitFrom(qsizetype from);
    void Grow(qsizetype more);

    QByteArray bytes_;     // the files' bytes as read, and lines set as text
    QByteArray markers_;   // the marker lines, kept apart so a file's bytes need not move
    std::vector<Span> spans_;
};
