#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The game's files are Windows-1252 text. Decoding maps all 256 byte values
// (the five undefined ones to the C1 controls of the same value), so that
// EncodeAnsi(DecodeAnsi(b)) == b for every byte string without NUL.

// Decodes bytes up to, not including, the first NUL (all of them without one).
QString DecodeAnsi(QByteArrayView bytes);

// Appends bytes decoded from Windows-1252 to text, all of them (a NUL too).
void AppendDecodedAnsi(QString &text, QByteArrayView bytes);

// Encodes text back to Windows-1252; a character the code page lacks becomes "?".
QByteArray EncodeAnsi(QStringView text);

// Whether the bytes, decoded from Windows-1252, are exactly text.
bool AnsiEquals(QByteArrayView bytes, QStringView text);

// Appends Windows-1252 bytes to out as UTF-8.
void AppendAnsiAsUtf8(QByteArray &out, QByteArrayView bytes);

