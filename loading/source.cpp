/*
 * Works out what a path names and which version's files a tool should read. ResolveSource sorts
 * the path into one of five kinds and hands folders to a builder for that kind. Each builder fills
 * Versions oldest first. AddHistory puts a git history's versions in front and sets Head, and a
 * non-empty Head is how FindVersion and ListsNewestFirst tell a history apart. VersionToRead picks
 * an index with FindVersion and turns a missing version, or one with nothing to read, into a
 * SourceError for the user.
 */
#include "loading/source.h"

#include "gamefolder/datafolder.h"
#include "gamefolder/gamedir.h"
#include "groupdata/catalogue.h"
#include "loading/gitrepository.h"

#include <QDir>
#include <QFileInfo>

#include <optional>
#include <vector>

namespace {

// The versions of a usable history, oldest first, each read from its commit
// as the data folder at path.
QList<SourceVersion> HistoryVersions(const QString &path, const std::vector<RepositoryVersion> &versions)
{
    QList<SourceVersion> listed;
    for (const RepositoryVersion &version : versions) {
        // InnerFolder stays empty: a commit's TriggerLibs folder is looked for inside the commit,
        // not given here.
        GroupSource read{GroupSource::From::Commit, path, {}, {}, version.Commit};
        // The commit id is the Key, so the settings can store it and choose this version again
        // later.
        listed.append(SourceVersion{version.Label, version.Commit, read, {}, version.Date});
    }
    return listed;
}

// Puts the history of the repository before the version that stands for
// HEAD (the last one), leaving HEAD's own version out of the chooser when
// it holds the same build.
void AddHistory(Source &source, const GitRepository &repository)
{
    const RepositoryVersions history = repository.Versions();
    // Setting Head is what marks the source as a history, which makes it newest first for the
    // chooser and enables the commit look-up in FindVersion.
    source.Head = repository.HeadCommit();
    // Failure may be set even for a usable repository, saying why the history ends early.
    source.HistoryNote = history.Failure;
    QList<SourceVersion> versions = HistoryVersions(source.Path, history.Versions);
    // Example: history B1, B2 and a folder labelled B2. HEAD's B2 is hidden from the chooser but
    // stays in the list, so a stored commit id still finds it.
    if (!versions.isEmpty() && !source.Versions.isEmpty() && versions.last().Label == source.Versions.last().Label)
        versions.last().Offered = false;
    // History goes first so the folder as it stands stays last, where an empty wanted finds it.
    source.Versions = versions + source.Versions;
}

// Why the repository around a data folder gives it no history, or nothing
// when there is nothing to say: no repository, or one that does not track
// the folder (a folder of game data copied into some other project).
QString HistoryProblem(const GitRepository &repository)
{
    // A missing or untracking repository is not worth a note, and a usable one has no problem.
    switch (repository.Status()) {
    case RepositoryStatus::NoRepository:
    case RepositoryStatus::NotTracked:
    case RepositoryStatus::Usable:
        return QString();
    case RepositoryStatus::CannotOpen:
    case RepositoryStatus::Shallow:
    case RepositoryStatus::FilesMissing:
        break;
    }
    return repository.Problem();
}

Source GameFolderSource(const QString &folder)
{
    // The trailing slash lets the archive paths below be built by plain concatenation.
    const QString gameDir = QDir(folder).path() + u'/';
    Source source{SourceKind::GameFolder, QDir(folder).path(), {}, {}};
    for (const QString &patch : FindPatchFolders(gameDir)) {
        // The patch folder's name is both the Label and the Key. Files starts with Kind Nothing,
        // which is what a CASC patch keeps.
        SourceVersion version{patch, patch, {}, {}};
        if (IsCascInstall(gameDir, patch)) {
            version.Notice = CascMessage;
        } else {
            version.Files.Kind = GroupSource::From::Archive;
            version.Files.Path = gameDir + QStringLiteral("Versions/") + patch + u'/' + ArchiveFileName;
            version.Files.InnerFolder = DefaultTriggerLibsPath;
        }
        // Patch versions stay in the order FindPatchFolders gives.
        source.Versions.append(version);
    }
    // With no patch folder, Notice says why: a CASC install as a whole (checked with no patch), or
    // the Versions folder that holds none. VersionToRead returns this Notice when asked for the
    // newest.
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
    // No TriggerLibs folder leaves InnerFolder empty rather than failing.
    const QString triggerLibs = FindTriggerLibs(files).value_or(QString());
    GroupSource read{GroupSource::From::DataFolder, QDir(folder).path(), triggerLibs, {}};
    const QString label = BuildLabelOf(files, triggerLibs);
    // The folder as it stands has an empty Key, so no stored key names it; only its label or an
    // empty wanted does.
    Source source{SourceKind::DataFolder, QDir(folder).path(), {SourceVersion{label, QString(), read, {}}}, {}};
    const GitRepository repository = GitRepository::Open(source.Path);
    // Only a usable repository adds versions. Otherwise the note may be empty (no repository, or
    // the folder is not tracked).
    if (repository.Status() == RepositoryStatus::Usable)
        AddHistory(source, repository);
    else
        source.HistoryNote = HistoryProblem(repository);
    return source;
}

// A bare repository whose HEAD holds a data folder: HEAD's commit stands in
// for the folder it has not. Nothing when the folder is no bare repository;
// an error saying why when it is one that cannot be used.
std::optional<std::variant<Source, SourceError>> RepositorySource(const QString &folder)
{
    const GitRepository repository = GitRepository::Open(QDir(folder).path());
    // A work tree is not taken here, so an ordinary folder inside one falls through to the
    // "neither" error.
    if (!repository.IsBare())
        return std::nullopt;
    switch (repository.Status()) {
    case RepositoryStatus::NoRepository:
    case RepositoryStatus::NotTracked:
        return std::nullopt;
    case RepositoryStatus::CannotOpen:
    case RepositoryStatus::Shallow:
    case RepositoryStatus::FilesMissing:
        return SourceError{repository.Problem()};
    case RepositoryStatus::Usable:
        break;
    }
    Source source{SourceKind::Repository, QDir(folder).path(), {}, {}};
    const QString head = repository.HeadCommit();
    const GroupSource read{GroupSource::From::Commit, source.Path, {}, {}, head};
    // Without a build label at HEAD, the first 12 characters of the commit id serve as the label.
    source.Versions.append(SourceVersion{repository.BuildLabelAt(head).value_or(head.left(12)), QString(), read, {}});
    // AddHistory compares HEAD's history label with this one and hides the duplicate.
    AddHistory(source, repository);
    return source;
}

// The versions of a history, for the look-up by label or commit.
std::vector<RepositoryVersion> AsRepositoryVersions(const Source &source)
{
    std::vector<RepositoryVersion> versions;
    // Built one to one from source.Versions, so an index found in this list is the same index in
    // source.Versions.
    for (const SourceVersion &version : source.Versions)
        versions.push_back({version.Label, version.Date, version.Files.Commit});
    return versions;
}

} // namespace

std::variant<Source, SourceError> ResolveSource(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return SourceError{QStringLiteral("\"%1\" does not exist").arg(path)};
    if (info.isFile()) {
        // A ".galaxy" name, in any case, is read as loose files: the one file itself.
        if (info.fileName().endsWith(QStringLiteral(".galaxy"), Qt::CaseInsensitive)) {
            const GroupSource read{GroupSource::From::LooseFiles, path, {}, {path}};
            return Source{SourceKind::GalaxyFile, path, {SourceVersion{info.fileName(), {}, read, {}}}, {}};
        }
        // Any other file is taken as an archive, read from its default TriggerLibs folder.
        const GroupSource read{GroupSource::From::Archive, path, DefaultTriggerLibsPath, {}};
        return Source{SourceKind::Archive, path, {SourceVersion{info.fileName(), {}, read, {}}}, {}};
    }
    switch (ClassifySourceFolder(path)) {
    case SourceFolderKind::GameFolder:
        return GameFolderSource(path);
    case SourceFolderKind::DataFolder:
        return DataFolderSource(path);
    case SourceFolderKind::Neither:
        // A folder that is neither kind gets one more chance as a bare repository.
        if (auto repository = RepositorySource(path))
            return std::move(*repository);
        break;
    }
    return SourceError{NeitherGameNorDataMessage(path)};
}

int FindVersion(const Source &source, const QString &wanted)
{
    // Gives -1 when there are no versions, for example a game folder without patch folders.
    if (wanted.isEmpty())
        return int(source.Versions.size()) - 1;
    // Newest first, so of two equal keys the later version wins. Empty keys are never compared.
    for (qsizetype i = source.Versions.size() - 1; i >= 0; --i) {
        if (!source.Versions[i].Key.isEmpty() && source.Versions[i].Key == wanted)
            return int(i);
    }
    if (!source.Head.isEmpty()) {
        // A history looks up labels and commit ids through the RepositoryVersion overload.
        const auto found = FindVersion(AsRepositoryVersions(source), wanted);
        return found ? int(*found) : -1;
    }
    // Without a history, such as game folder patches or a single file, only labels are matched.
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
        // A game folder with a wanted name that is not found names the Versions folder. With
        // nothing wanted, the source's Notice explains why there is no version.
        if (position < 0 && !wanted.isEmpty())
            return SourceError{QStringLiteral("no patch folder \"%1\" in \"%2\"").arg(wanted, versions)};
        if (position < 0)
            return SourceError{source.Notice};
    } else if (position < 0) {
        QStringList labels;
        for (const SourceVersion &version : source.Versions) {
            // Labels are deduplicated, since history commits can share a build label and the
            // folder's label can equal HEAD's.
            if (!labels.contains(version.Label))
                labels << version.Label;
        }
        QString message = QStringLiteral("no version \"%1\" in \"%2\"; it holds %3")
                              .arg(wanted, source.Path, labels.join(QStringLiteral(", ")));
        if (!source.HistoryNote.isEmpty())
            message += QStringLiteral(". ") + source.HistoryNote;
        return SourceError{message};
    }
    const SourceVersion &version = source.Versions[position];
    // A CASC patch version has nothing to read, so its Notice is the answer.
    if (version.Files.Kind == GroupSource::From::Nothing)
        return SourceError{version.Notice};
    return version.Files;
}

bool ListsNewestFirst(const Source &source)
{
    // Only AddHistory sets Head.
    return !source.Head.isEmpty();
}

QString ChooserText(const SourceVersion &version)
{
    if (version.Date.isEmpty())
        return version.Label;
    return QStringLiteral("%1 (%2)").arg(version.Label, version.Date);
}
