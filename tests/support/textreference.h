#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The line rules of a group's text written out plainly over decoded text,
// as the tests' reference for what the program does over bytes.

// The lines of text: breaks at CR LF, lone CR and lone LF; a break at the
// very end starts no further line; an empty text gives no lines; a NUL ends
// the text.
QStringList SplitLines(QStringView text);

// The lines as one text: every line, the last included, followed by CR LF.
QString JoinLines(const QStringList &lines);
