#include "loading/grouploading.h"

#include "groupdata/records.h"
#include "groupdata/textlines.h"
#include "loading/archive.h"
#include "loading/foldertext.h"
#include "loading/triggertexts.h"

#include <optional>
#include <vector>

GroupLoadResult ReadGroupText(TextLines &lines, const GroupSource &source, const QStringList &files)
{
    QStringList innerNames;
    for (const QString &file : files)
        innerNames.append(InnerNameFor(source.TriggerLibsPath, file));
    ArchiveFiles read = ReadArchiveFiles(source.ReaderProgram, source.ArchivePath, innerNames);

    GroupLoadResult result;
    result.ArchiveOpened = read.ArchiveOpened;
    // Each file's bytes are kept as they came, split where they are; a file
    // not delivered leaves its marker line alone.
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (std::optional<QByteArray> &bytes = read.Files[size_t(i)]) {
            lines.AppendFile(innerNames[i], std::move(*bytes));
        } else {
            lines.AppendMarker(innerNames[i]);
            result.FilesNotRead.append(files[i]);
        }
    }
    return result;
}

GroupLoadResult LoadGroup(GFile &group, int n, const GroupSource &source, const QString &logFolder,
                          const ProgressSink &progress)
{
    if (group.Loaded)
        return {true, {}};
    // A load that failed before (the parse log could not be created) left its
    // text behind; start afresh so that a retry does not hold every file twice.
    group.Lines.clear();
    GroupLoadResult result;
    if (!source.DataFolder.isEmpty()) {
        // A folder of extracted game data is read file by file.
        result.ArchiveOpened = true;
        result.FilesNotRead = ReadDataFolderGroupText(group.Lines, source.DataFolder, n);
    } else {
        result = ReadGroupText(group.Lines, source, GroupFiles(n));
    }
    ParseGroup(group, progress, logFolder);
    if (!source.DataFolder.isEmpty())
        LinkDataFolderTriggerTexts(group, source.DataFolder, source.Locale, source.TextsCache);
    group.Loaded = true;
    return result;
}
