/*
 * Turns a path given on a command line into a NamedSource. Any file is an archive, whatever its
 * name. A game folder yields the archive of its chosen patch folder. A data folder yields its
 * TriggerLibs folder. Paths that name none of these become a SourceError with one line for the
 * user.
 */
#include "loading/sourcepath.h"

#include "gamefolder/datafolder.h"
#include "gamefolder/gamedir.h"
#include "groupdata/catalogue.h"

#include <QDir>
#include <QFileInfo>

std::variant<NamedSource, SourceError> ResolveSourcePath(const QString &path, const QString &version)
{
    const QFileInfo info(path);
    if (!info.exists())
        return SourceError{QStringLiteral("\"%1\" does not exist").arg(path)};
    if (info.isFile())
        return NamedSource{NamedSource::Kind::Archive, path, QString(), QString()};

    switch (ClassifySourceFolder(path)) {
    case SourceFolderKind::GameFolder: {
        const QString gameDir = QDir(path).path() + u'/';
        const QStringList folders = FindPatchFolders(gameDir);
        // With no version asked for, the last folder FindPatchFolders lists is used.
        QString chosen = folders.isEmpty() ? QString() : folders.last();
        if (!version.isEmpty()) {
            // A version that is asked for must appear exactly in the list of patch folders.
            if (!folders.contains(version))
                return SourceError{QStringLiteral("no patch folder \"%1\" in \"%2Versions\"").arg(version, gameDir)};
            chosen = version;
        }
        if (chosen.isEmpty())
            return SourceError{QStringLiteral("no patch folder in \"%1Versions\"").arg(gameDir)};
        // CASC is checked only once a patch folder is chosen, so a missing folder is reported
        // first.
        if (IsCascInstall(gameDir, chosen))
            return SourceError{CascMessage};
        const QString archive = gameDir + QStringLiteral("Versions/") + chosen + u'/' + ArchiveFileName;
        // The patch folder must also hold the archive as a file.
        if (!QFileInfo(archive).isFile())
            return SourceError{QStringLiteral("\"%1\" has no archive \"%2\"").arg(path, archive)};
        return NamedSource{NamedSource::Kind::Archive, archive, QString(), QString()};
    }
    case SourceFolderKind::DataFolder:
        // ArchivePath and ReaderProgram stay empty for a data folder.
        return NamedSource{NamedSource::Kind::DataFolder, QString(), *FindTriggerLibs(path), QString()};
    case SourceFolderKind::Neither:
        break;
    }
    return SourceError{NeitherGameNorDataMessage(path)};
}
