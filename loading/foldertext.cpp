/*
 * Appends each data-folder file of group n to lines under its marker line, writing the marker
 * alone for any file that could not be read.
 */
#include "loading/foldertext.h"

#include "gamefolder/datafolder.h"
#include "groupdata/textlines.h"

QStringList ReadDataFolderGroupText(TextLines &lines, const QString &triggerLibs, int n)
{
    QStringList notRead;
    const QStringList names = DataFolderGroupFiles(triggerLibs, n);
    // The loop takes files to hold one entry per name, at the same index.
    QList<std::optional<QByteArray>> files = ReadDataFolderFiles(triggerLibs, names);
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (files[i]) {
            lines.AppendFile(DataFileMarkerName(names[i]), std::move(*files[i]));
        } else {
            lines.AppendMarker(DataFileMarkerName(names[i]));
            notRead.append(names[i]);
        }
    }
    return notRead;
}
