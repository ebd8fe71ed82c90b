#pragma once

#include <QString>
#include <QByteArrayView>
#include <QStringView>

// A small scanner over one line of text. Positions are 1-based; a blank is a
// tab or a space and nothing else.

// False when the text's first character is a tab or a space; true otherwise,
// an empty text included.
bool IsNonBlank(QStringView ch);

// The position of the first non-blank character at or after start, or -1
// when there is none (a start past the end and an empty line included).
int SkipBlanks(QStringView line, int start);

// Reads one token from start: blanks skipped, then characters up to the next
// blank or delimiter, never taking the line's last character. position
// becomes where the caller continues (the character that stopped the token),
// the line's length when only blanks remain.
QString ReadToken(QStringView line, int start, QStringView delimiters, int &position);

// ReadToken without a copy: the token as a view into line.
QStringView ReadTokenView(QStringView line, int start, QStringView delimiters, int &position);

// The same over a line of single-byte text (Windows-1252), where a position
// is a byte's: what the parser reads a group's text with.
int SkipBlanks(QByteArrayView line, int start);
QByteArrayView ReadTokenView(QByteArrayView line, int start, QByteArrayView delimiters, int &position);
