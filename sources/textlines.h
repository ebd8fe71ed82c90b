#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

// The game's files are Windows-1252 text. Decoding maps all 256 byte values
// (the five undefined ones to the C1 controls of the same value), so that
// EncodeAnsi(DecodeAnsi(b)) == b for every byte string without NUL.

// Decodes bytes up to, not including, the first NUL (all of them without one).
QString DecodeAnsi(QByteArrayView bytes);

// Encodes text back to Windows-1252; a character the code page lacks becomes "?".
QByteArray EncodeAnsi(QStringView text);

// Replaces the list's lines by the lines of text: breaks at CR LF, lone CR
// and lone LF; a break at the very end starts no further line; an empty text
// gives no lines; a NUL ends the text.
void SetListText(QStringList &list, QStringView text);

// The list as one text: every line, the last included, followed by CR LF.
QString ListText(const QStringList &list);

// The marker line put above each source file's lines in a group's text:
// "//QMFILE:" followed by the file's name without folders (the part after
// the last backslash or colon of the name inside the archive).
QString MarkerLine(QStringView innerName);
inline constexpr QStringView MarkerPrefix = u"//QMFILE:";
