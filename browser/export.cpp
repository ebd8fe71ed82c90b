#include "browser/export.h"

#include "base/errors.h"
#include "base/safefile.h"
#include "groupdata/records.h"
#include "groupdata/textlines.h"

#include <QDir>
#include <QFile>

const QString ExportFolder = QStringLiteral("Galaxy");

FileViewer::~FileViewer() = default;

namespace {

const QString InvalidFileName = QStringLiteral("Invalid file name");

// Names come from the game's files. One that is empty, "." or "..", or holds
// a separator (or a NUL, which would cut the path short) could name a folder
// or a place outside the export folder, so it is refused outright.
bool IsPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u'\0')
            return false;
    }
    return true;
}

// The refused name itself, as the program got it: a path composed from it
// would name a place the program never writes.
QuillmarkError RefusedName(const QString &name)
{
    return QuillmarkError(QStringLiteral("Cannot create file \"%1\". %2").arg(name, InvalidFileName));
}

void OpenWritten(const QString &fullPath, FileViewer &viewer)
{
    if (!viewer.OpenWithDefaultApp(fullPath))
        throw QuillmarkError(CannotOpenMessage(fullPath, QString()));
}

} // namespace

QByteArray FunctionSourceText(const GFile &group, const GFunction &function)
{
    const TextLines &lines = group.Lines;
    const qsizetype first = qsizetype(function.FirstLine);
    const qsizetype end = first + qsizetype(function.LineCount);
    if (function.LineCount == 0 || end > lines.size()) {
        // Declaration and body as one text, split into lines as a group's
        // text is and written back with CR LF ends.
        QByteArray text = group.Bytes(function.Declaration).toByteArray();
        text += group.Bytes(function.Body);
        TextLines split;
        split.AppendText(text);
        return split.CrLfBytes();
    }
    // The comments written directly above the head belong to it; a file's
    // marker line is no comment of the source.
    const QByteArray marker = EncodeAnsi(MarkerPrefix);
    qsizetype start = first;
    while (start > 0) {
        const QByteArrayView above = lines.Line(start - 1);
        qsizetype i = 0;
        while (i < above.size() && (above[i] == ' ' || above[i] == '\t'))
            ++i;
        const QByteArrayView rest = above.sliced(i);
        if (!rest.startsWith("//") || above.startsWith(marker))
            break;
        --start;
    }
    QByteArray text;
    for (qsizetype i = start; i < end; ++i) {
        const QByteArrayView line = lines.Line(i);
        text.append(line.data(), line.size());
        text.append("\r\n", 2);
    }
    return text;
}

QString CannotOpenMessage(const QString &path, const QString &cause)
{
    QString said = cause.simplified();
    if (said.isEmpty())
        said = QStringLiteral("no program is set to open .galaxy files");
    return QStringLiteral("Cannot open \"%1\": %2").arg(QDir::toNativeSeparators(path), said);
}

void SaveTextLines(const TextLines &lines, const QString &path)
{
    // Through a temporary file and a rename: a full disk leaves the earlier
    // file as it was, and a link planted at the path is replaced, not followed.
    SaveFileReplacing(path, lines.CrLfBytes());
}

void OpenFunctionFile(const GFile &group, const GFunction &function, FileViewer &viewer,
                      const QString &workFolder)
{
    const QString name = group.Text(function.Name);
    if (!IsPlainFileName(name))
        throw RefusedName(name);

    // One absolute path for saving and opening: the desktop resolves
    // relative paths against its own folder, not ours.
    const QString folder = QDir(workFolder).filePath(ExportFolder);
    const QString fullPath = QDir(folder).filePath(name + QStringLiteral(".galaxy"));
    RequireRealFolder(folder, fullPath);
    SaveFileReplacing(fullPath, FunctionSourceText(group, function));
    // The file stays: the editor may take its time to read it.
    OpenWritten(fullPath, viewer);
}

void OpenGroupFile(const GFile &group, FileViewer &viewer, const QString &workFolder)
{
    if (group.Lines.isEmpty())
        throw QuillmarkError(QStringLiteral("List index out of bounds (0)"));

    // The file name behind the 9-character marker of the group's first line.
    const QString first = group.Lines.front();
    const QString name = first.size() > 9 ? first.sliced(9) : QString();
    if (!IsPlainFileName(name))
        throw RefusedName(name);

    const QString folder = QDir(workFolder).filePath(ExportFolder);
    const QString fullPath = QDir(folder).filePath(name);
    RequireRealFolder(folder, fullPath);
    SaveTextLines(group.Lines, fullPath);
    OpenWritten(fullPath, viewer);
}
