#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

// Text inside a JSON string, as every tool of the program writes it: '"' and
// '\' escaped, LF, CR, tab, backspace and form feed as \n \r \t \b \f, the
// other control characters as \u00XX, everything else as UTF-8.

// What the bytes to be written are.
enum class JsonSource { Ansi, Utf8 };

// Room writing n bytes may take at out: the longest form of each byte, and
// sixteen bytes more, which the writer may store past the end of what it
// writes.
constexpr qsizetype JsonRoomFor(qsizetype n)
{
    return 6 * n + 16;
}

// Writes the inside of a JSON string for the bytes at out, which has room
// for JsonRoomFor(bytes.size()) bytes; gives the end of what was written.
// Windows-1252 bytes above 127 become their UTF-8 form; UTF-8 bytes above
// 127 are copied as they are.
char *WriteJsonText(char *out, QByteArrayView bytes, JsonSource source);

// Appends a JSON string, quotes included.
void AppendJsonString(QByteArray &out, QStringView text);
