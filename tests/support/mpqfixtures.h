#pragma once

#include "mpqwriter.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Builds test archives with the MPQ writer.
//
//     QTemporaryDir dir;
//     const QString archive = MakeArchive(dir.path(), {
//         {GameInnerName("natives.galaxy"), "native void A();\r\n"},
//         {GameInnerName("GameData\\Abil.galaxy"), "", false},
//     });
//     QVERIFY(!archive.isEmpty());
//
// Returns the archive's full path (dir + "/" + fileName), or an empty text
// when it could not be written; the reason is then printed as a test warning.
QString MakeArchive(const QString &dir, const QVector<MpqEntry> &entries,
                    const QString &fileName = QStringLiteral("patch.SC2Archive"));
// The same with the sums of (attributes) chosen.
QString MakeArchive(const QString &dir, const QVector<MpqEntry> &entries, const MpqArchiveOptions &options,
                    const QString &fileName = QStringLiteral("patch.SC2Archive"));

// The name a declaration file has inside the game archive:
// "Mods\Core.SC2Mod\Base.SC2Data\TriggerLibs\" + relative ("GameData\Abil.galaxy").
QString GameInnerName(const QString &relative);

// Text of the given size made of numbered lines ending in CR LF (the last one
// possibly cut short), so that every line of it is different. For files that
// must span several reads.
QByteArray NumberedLines(qsizetype size);
