#include "sources/foldertext.h"

#include "gamefolder/datafolder.h"
#include "sources/textlines.h"

// Builds a group's text from an extracted data folder: each file's marker line, then its decoded
// lines. Returns the names of the files that could not be read.
QStringList ReadDataFolderGroupText(QStringList &lines, const QString &triggerLibs, int n)
{
    QStringList notRead;
    const QStringList names = DataFolderGroupFiles(triggerLibs, n);
    const QList<std::optional<QByteArray>> files = ReadDataFolderFiles(triggerLibs, names);
    QStringList fileLines;
    for (qsizetype i = 0; i < names.size(); ++i) {
        lines.append(MarkerLine(DataFileMarkerName(names[i])));
        if (files[i]) {
            // fileLines is scratch space reused for each file, and SetListText clears it first.
            SetListText(fileLines, DecodeAnsi(*files[i]));
            lines.append(fileLines);
        } else {
            notRead.append(names[i]);
        }
    }
    return notRead;
}
