#include "loading/source.h"

#include "gamefolder/datafolder.h"
#include "gamefolder/gamedir.h"
#include "groupdata/catalogue.h"

#include <QDir>
#include <QFileInfo>

namespace {

Source GameFolderSource(const QString &folder)
{
    const QString gameDir = QDir(folder).path() + u'/';
    Source source{SourceKind::GameFolder, QDir(folder).path(), {}, {}};
    for (const QString &patch : FindPatchFolders(gameDir)) {
        SourceVersion version{patch, patch, {}, {}};
        if (IsCascInstall(gameDir, patch)) {
            version.Notice = CascMessage;
        } else {
            version.Files.Kind = GroupSource::From::Archive;
            version.Files.Path = gameDir + QStringLiteral("Versions/") + patch + u'/' + ArchiveFileName;
            version.Files.InnerFolder = DefaultTriggerLibsPath;
        }
        source.Versions.append(version);
    }
    if (source.Versions.isEmpty()) {
        source.Notice = IsCascInstall(gameDir, QString())
            ? CascMessage
            : QStringLiteral("no patch folder in \"%1\"").arg(QDir(folder).filePath(QStringLiteral("Versions")));
    }
    return source;
}

Source DataFolderSource(const QString &folder)
{
    DiskDataFiles files(folder);
    const QString triggerLibs = FindTriggerLibs(files).value_or(QString());
    GroupSource read{GroupSource::From::DataFolder, QDir(folder).path(), triggerLibs, {}};
    const QString label = BuildLabelOf(files, triggerLibs);
    return Source{SourceKind::DataFolder, QDir(folder).path(), {SourceVersion{label, QString(), read, {}}}, {}};
}

} // namespace

std::variant<Source, SourceError> ResolveSource(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return SourceError{QStringLiteral("\"%1\" does not exist").arg(path)};
    if (info.isFile()) {
        if (info.fileName().endsWith(QStringLiteral(".galaxy"), Qt::CaseInsensitive)) {
            const GroupSource read{GroupSource::From::LooseFiles, path, {}, {path}};
            return Source{SourceKind::GalaxyFile, path, {SourceVersion{info.fileName(), {}, read, {}}}, {}};
        }
        const GroupSource read{GroupSource::From::Archive, path, DefaultTriggerLibsPath, {}};
        return Source{SourceKind::Archive, path, {SourceVersion{info.fileName(), {}, read, {}}}, {}};
    }
    switch (ClassifySourceFolder(path)) {
    case SourceFolderKind::GameFolder:
        return GameFolderSource(path);
    case SourceFolderKind::DataFolder:
        return DataFolderSource(path);
    case SourceFolderKind::Neither:
        break;
    }
    return SourceError{NeitherGameNorDataMessage(path)};
}

int FindVersion(const Source &source, const QString &wanted)
{
    if (wanted.isEmpty())
        return int(source.Versions.size()) - 1;
    for (qsizetype i = source.Versions.size() - 1; i >= 0; --i) {
        if (!source.Versions[i].Key.isEmpty() && source.Versions[i].Key == wanted)
            return int(i);
    }
    for (qsizetype i = source.Versions.size() - 1; i >= 0; --i) {
        if (source.Versions[i].Label == wanted)
            return int(i);
    }
    return -1;
}

std::variant<GroupSource, SourceError> VersionToRead(const Source &source, const QString &wanted)
{
    const int position = FindVersion(source, wanted);
    if (source.Kind == SourceKind::GameFolder) {
        const QString versions = QDir(source.Path).filePath(QStringLiteral("Versions"));
        if (position < 0 && !wanted.isEmpty())
            return SourceError{QStringLiteral("no patch folder \"%1\" in \"%2\"").arg(wanted, versions)};
        if (position < 0)
            return SourceError{source.Notice};
    } else if (position < 0) {
        QStringList labels;
        for (const SourceVersion &version : source.Versions)
            labels << version.Label;
        return SourceError{QStringLiteral("no version \"%1\" in \"%2\"; it holds %3")
                               .arg(wanted, source.Path, labels.join(QStringLiteral(", ")))};
    }
    const SourceVersion &version = source.Versions[position];
    if (version.Files.Kind == GroupSource::From::Nothing)
        return SourceError{version.Notice};
    return version.Files;
}
