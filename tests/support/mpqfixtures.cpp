/*
 * These are wrappers over WriteMpqArchive that put an archive in a folder and report failure as an
 * empty path. The file also holds the game's inner-name spelling and a generator of filler text
 * whose lines all differ.
 */
#include "support/mpqfixtures.h"

#include <QDir>
#include <QtGlobal>

QString MakeArchive(const QString &dir, const QVector<MpqEntry> &entries, const QString &fileName)
{
    return MakeArchive(dir, entries, MpqArchiveOptions(), fileName);
}

QString MakeArchive(const QString &dir, const QVector<MpqEntry> &entries, const MpqArchiveOptions &options,
                    const QString &fileName)
{
    const QString path = QDir(dir).filePath(fileName);
    QString error;
    if (!WriteMpqArchive(path, entries, options, &error)) {
        qWarning("cannot build %s: %s", qPrintable(path), qPrintable(error));
        // The empty path is the failure signal that callers test with isEmpty.
        return {};
    }
    return path;
}

QString GameInnerName(const QString &relative)
{
    // Spelled out rather than taken from the program's globals, so a test
    // also catches a wrong TriggerLibsPath.
    return QStringLiteral("Mods\\Core.SC2Mod\\Base.SC2Data\\TriggerLibs\\") + relative;
}

QByteArray NumberedLines(qsizetype size)
{
    QByteArray text;
    text.reserve(size + 32);
    for (int n = 1; text.size() < size; ++n)
        text += "line " + QByteArray::number(n) + " of numbered text\r\n";
    text.truncate(size);
    return text;
}

