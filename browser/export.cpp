#include "browser/export.h"

#include "base/errors.h"
#include "app/globals.h"
#include "app/platform.h"
#include "sources/records.h"
#include "sources/textlines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

const QString ExportFolder = QStringLiteral("Galaxy");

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

void OpenWritten(const QString &fullPath, Platform &platform)
{
    if (!platform.OpenWithDefaultApp(fullPath))
        throw QuillmarkError(QStringLiteral("Cannot open \"%1\": no program is set to open .galaxy files")
                                 .arg(QDir::toNativeSeparators(fullPath)));
}

} // namespace

void SaveLinesAnsi(const QStringList &lines, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw CannotCreateFile(path, file.errorString());
    const QByteArray bytes = EncodeAnsi(ListText(lines));
    // A short write (a full disk) must not pass for a saved file.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw CannotCreateFile(path, file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw CannotCreateFile(path, file.errorString());
}

void OpenFunctionFile(const GFunction &function, Platform &platform)
{
    const QString path = ExportFolder + PathSeparator + function.Name + QStringLiteral(".galaxy");
    if (!IsPlainFileName(function.Name))
        throw CannotCreateFile(path, InvalidFileName);

    // One absolute path for saving, opening and deleting: the desktop resolves
    // relative paths against its own folder, not ours.
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    QDir().mkpath(ExportFolder);
    QStringList lines;
    SetListText(lines, function.Declaration + function.Body);
    SaveLinesAnsi(lines, fullPath);
    // The file stays: the editor may take its time to read it.
    OpenWritten(fullPath, platform);
}

void OpenGroupFile(const GFile &group, Platform &platform)
{
    if (group.Lines.isEmpty())
        throw QuillmarkError(QStringLiteral("List index out of bounds (0)"));

    // The file name behind the 9-character marker of the group's first line.
    const QString &first = group.Lines.front();
    const QString name = first.size() > 9 ? first.sliced(9) : QString();
    const QString path = ExportFolder + PathSeparator + name;
    if (!IsPlainFileName(name))
        throw CannotCreateFile(path, InvalidFileName);

    const QString fullPath = QFileInfo(path).absoluteFilePath();
    QDir().mkpath(ExportFolder);
    SaveLinesAnsi(group.Lines, fullPath);
    OpenWritten(fullPath, platform);
}
