#include "loading/grouploading.h"

#include "base/pathlookup.h"
#include "base/safefile.h"
#include "gamefolder/datafolder.h"
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "groupdata/textlines.h"
#include "loading/archive.h"
#include "loading/gitrepository.h"
#include "loading/triggertexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The files of one load as read, with the name each is shown under.
struct FilesRead
{
    std::vector<SourceFile> Files;
    QStringList Shown;  // the name each marker line gives, and messages use
    QString Failure;    // why the source stopped short
    bool Reached = true; // the source was opened, so a failure happened at a file
};

SourceFile FromDisk(const FileBytes &read)
{
    SourceFile file;
    switch (read.Problem) {
    case ReadProblem::None:
        file.Status = SourceFile::State::Read;
        file.Bytes = read.Bytes;
        break;
    case ReadProblem::Missing:
        file.Status = SourceFile::State::Missing;
        break;
    case ReadProblem::TooLarge:
        file.Status = SourceFile::State::TooLarge;
        file.Problem = read.Why();
        break;
    case ReadProblem::NotRegular:
    case ReadProblem::Unreadable:
        file.Status = SourceFile::State::Unreadable;
        file.Problem = read.Why();
        break;
    }
    return file;
}

// The files of a TriggerLibs folder on disk, by names relative to it. Each
// file is opened by the name as given, as a loose file is; only a name that
// is not there so is looked up ignoring case, and each folder on the way is
// found once for all the names in it.
class FolderFiles
{
public:
    explicit FolderFiles(QString triggerLibs) : triggerLibs_(std::move(triggerLibs)) {}

    SourceFile Read(const QString &name)
    {
        const qsizetype slash = name.lastIndexOf(u'/');
        const QString folderPart = slash < 0 ? QString() : name.left(slash);
        const QString filePart = name.mid(slash + 1);
        auto folder = folders_.find(folderPart);
        if (folder == folders_.end()) {
            const auto found = folderPart.isEmpty() ? std::optional<QString>(triggerLibs_)
                                                    : lookup_.Resolve(triggerLibs_, folderPart, EntryWanted::Folder);
            folder = folders_.insert(folderPart, found.value_or(QString()));
        }
        if (folder->isEmpty())
            return {SourceFile::State::Missing, {}, {}};
        const QString exact = *folder + u'/' + filePart;
        FileBytes bytes = ReadRegularFile(exact, MaxDataFileBytes);
        // A folder of that name is no file of it: another case may be.
        if (bytes.Problem == ReadProblem::Missing
            || (bytes.Problem == ReadProblem::NotRegular && QFileInfo(exact).isDir())) {
            const auto found = lookup_.Find(*folder, filePart, EntryWanted::File);
            if (!found)
                return {SourceFile::State::Missing, {}, {}};
            bytes = ReadRegularFile(*found, MaxDataFileBytes);
        }
        return FromDisk(bytes);
    }

private:
    QString triggerLibs_;
    PathLookup lookup_;
    QHash<QString, QString> folders_; // a folder part of the names -> its real path, empty when missing
};

// Data files of which there are none: the names a group has in any data
// folder, for a repository that cannot be read.
class NoDataFiles : public DataFiles
{
public:
    std::optional<QString> Find(const QString &, EntryWanted) override { return std::nullopt; }
    FileBytes Read(const QString &, qint64) override { return {{}, ReadProblem::Missing, 0, {}}; }
    QString ParentName(const QString &) override { return QString(); }
};

} // namespace

// The files of one commit of a repository, read as its data folder: the
// repository opened once for a load, and the commit's TriggerLibs folder
// found in it. The first damaged object ends the reading, as a damaged
// archive ends the reader's.
class CommitFiles
{
public:
    explicit CommitFiles(const GroupSource &source)
        : repository_(GitRepository::Open(source.Path)), key_(source.Path + u'@' + source.Commit)
    {
        // A history that was usable when its versions were listed may have
        // been cut or moved away since.
        if (repository_.Status() != RepositoryStatus::Usable) {
            problem_ = repository_.Problem().isEmpty()
                ? QStringLiteral("no git repository holds \"%1\"").arg(QDir::toNativeSeparators(source.Path))
                : repository_.Problem();
            return;
        }
        files_ = repository_.FilesAt(source.Commit);
        triggerLibs_ = FindTriggerLibs(*files_).value_or(QString());
        problem_ = files_->Damage();
    }

    // The commit's own trigger texts linked to the group's functions, as a
    // data folder's are.
    void LinkTriggerTexts(GFile &group, const LoadContext &context)
    {
        if (!files_ || group.LastFunction < 0)
            return;
        TriggerTextsCache own;
        TriggerTextsCache &cache = context.TextsCache ? *context.TextsCache : own;
        cache.Link(group, *files_, key_, triggerLibs_, context.Locale);
    }

    // Why nothing of the commit can be read; empty when it can.
    const QString &Problem() const { return problem_; }
    // Whether the commit could not be read, or a damaged object ended the reading.
    bool Damaged() const { return !problem_.isEmpty() || (files_ && !files_->Damage().isEmpty()); }

    QStringList GroupFiles(int n)
    {
        if (n < 0 || n >= GroupCount)
            return {};
        std::optional<QStringList> &names = groupFiles_[size_t(n)];
        if (!names) {
            NoDataFiles none;
            names = files_ ? DataFolderGroupFiles(*files_, triggerLibs_, n) : DataFolderGroupFiles(none, QString(), n);
        }
        return *names;
    }

    // Starts inflating the files of the groups and, when the loads link
    // them, the trigger texts, in the order the loads ask for them: the
    // texts once the groups are parsed. The second thread begins at the
    // back, so with the texts: the largest file, and the last needed.
    void ReadAhead(const QList<int> &groups, const LoadContext &context)
    {
        if (!files_ || Damaged() || (groups.isEmpty() && !context.LinkTexts))
            return;
        QList<CommitDataFiles::FileAhead> ahead;
        for (const int n : groups) {
            for (const QString &name : GroupFiles(n)) {
                if (const auto found = Find(name))
                    ahead.append({*found, MaxDataFileBytes});
            }
        }
        if (context.LinkTexts) {
            const TriggerTextFiles texts = FindTriggerTextFiles(*files_, triggerLibs_, context.Locale);
            for (const QString &relative : {texts.Strings, texts.Definitions}) {
                if (!relative.isEmpty())
                    ahead.append({relative, MaxTextFileBytes});
            }
        }
        // Never more ahead than the load may still spend.
        files_->ReadAhead(ahead, context.Budget ? context.Budget->BytesLeft : LoadBudget::DefaultBytes);
    }

    SourceFile Read(const QString &name)
    {
        const auto found = Find(name);
        FileBytes bytes = found ? files_->Read(*found, MaxDataFileBytes) : FileBytes{{}, ReadProblem::Missing, 0, {}};
        if (files_->Damage().isEmpty())
            return FromDisk(bytes);
        SourceFile file;
        file.Status = SourceFile::State::Damaged;
        // The file's own object, or an object on the way to it.
        file.Problem = bytes.Cause.startsWith(QStringLiteral("damaged")) ? bytes.Cause : files_->Damage();
        return file;
    }

private:
    // A group file's path as the commit spells it; looked up once.
    std::optional<QString> Find(const QString &name)
    {
        const auto known = found_.constFind(name);
        if (known != found_.cend())
            return *known;
        const QString relative = triggerLibs_.isEmpty() ? name : triggerLibs_ + u'/' + name;
        const auto found = files_->Find(relative, EntryWanted::File);
        // A damaged tree passes for found, and must be met again.
        if (files_->Damage().isEmpty())
            found_.insert(name, found);
        return found;
    }

    GitRepository repository_;
    QString key_; // the commit's texts are kept apart from every other's
    std::unique_ptr<CommitDataFiles> files_;
    QString triggerLibs_;
    QString problem_;
    std::array<std::optional<QStringList>, GroupCount> groupFiles_;
    QHash<QString, std::optional<QString>> found_;
};

CommitCache::CommitCache() = default;
CommitCache::~CommitCache() = default;

CommitFiles &CommitCache::FilesOf(const GroupSource &source, const LoadContext &context, const QList<int> &groupsAhead)
{
    const QString key = source.Path + u'@' + source.Commit;
    // A damaged object ends the reading of one group only: the next group
    // opens the commit afresh, as it would without the cache.
    if (!files_ || key != key_ || files_->Damaged()) {
        files_.reset();
        files_ = std::make_unique<CommitFiles>(source);
        key_ = key;
        files_->ReadAhead(groupsAhead, context);
    }
    return *files_;
}

namespace {

// Files on disk or in a repository, one after another, within the load's
// deadline and budget. A damaged file ends the reading.
template <typename ReadOne>
void ReadFromDisk(FilesRead &read, qsizetype count, LoadBudget &budget, ReadOne readOne)
{
    read.Files.resize(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        if (budget.Deadline.hasExpired()) {
            read.Failure = budget.TimeLimitReached();
            return;
        }
        SourceFile file = readOne(i);
        if (file.Status == SourceFile::State::Read && !budget.Spend(file.Bytes.size())) {
            read.Failure = budget.BudgetUsedUp();
            return;
        }
        const bool damaged = file.Status == SourceFile::State::Damaged;
        read.Files[size_t(i)] = std::move(file);
        if (damaged)
            return;
    }
}

// The name a failure gives the source: a commit's is the repository's path
// with the commit, as quillmark-diff takes a version of it.
QString ShownSourcePath(const GroupSource &source)
{
    if (source.Kind == GroupSource::From::Commit)
        return source.Path + u'@' + source.Commit.left(12);
    return source.Path;
}

// The files of the source by name; commit holds a Commit source's files,
// opened by the caller.
FilesRead ReadFiles(const GroupSource &source, const QStringList &names, const LoadContext &context,
                    LoadBudget &budget, CommitFiles *commit)
{
    FilesRead read;
    switch (source.Kind) {
    case GroupSource::From::Nothing:
        break;
    case GroupSource::From::Archive: {
        QStringList innerNames;
        for (const QString &name : names) {
            innerNames << InnerNameFor(source.InnerFolder, QString(name).replace(u'/', u'\\'));
            read.Shown << MarkerLine(innerNames.last()).mid(MarkerPrefix.size());
        }
        ArchiveFiles archive = ReadArchiveFiles(context.ReaderProgram, source.Path, innerNames, budget);
        read.Files = std::move(archive.Files);
        read.Failure = archive.Failure;
        read.Reached = archive.ArchiveOpened;
        break;
    }
    case GroupSource::From::DataFolder: {
        for (const QString &name : names)
            read.Shown << DataFileMarkerName(name);
        FolderFiles files(QDir(source.Path).filePath(source.InnerFolder));
        ReadFromDisk(read, names.size(), budget, [&](qsizetype i) { return files.Read(names[i]); });
        break;
    }
    case GroupSource::From::Commit: {
        for (const QString &name : names)
            read.Shown << DataFileMarkerName(name);
        if (!commit->Problem().isEmpty()) {
            read.Failure = commit->Problem();
            read.Reached = false;
            break;
        }
        ReadFromDisk(read, names.size(), budget, [&](qsizetype i) { return commit->Read(names[i]); });
        break;
    }
    case GroupSource::From::LooseFiles: {
        const QStringList &paths = source.Files;
        for (const QString &path : paths)
            read.Shown << QFileInfo(path).fileName();
        ReadFromDisk(read, paths.size(), budget,
                     [&](qsizetype i) { return FromDisk(ReadRegularFile(paths[i], MaxDataFileBytes)); });
        break;
    }
    }
    read.Files.resize(size_t(read.Shown.size()));
    return read;
}

// The failure of a load, or nothing when every file the source holds was read.
std::optional<ReadFailure> FailureOf(const GroupSource &source, const FilesRead &read)
{
    QString cause;
    if (!read.Failure.isEmpty()) {
        cause = read.Failure;
        if (read.Reached) {
            for (size_t i = 0; i < read.Files.size(); ++i) {
                if (read.Files[i].Status == SourceFile::State::NotRead) {
                    cause += QStringLiteral(" at ") + read.Shown[qsizetype(i)];
                    break;
                }
            }
        }
    }
    QString path = ShownSourcePath(source);
    for (size_t i = 0; i < read.Files.size() && cause.isEmpty(); ++i) {
        if (!read.Files[i].IsFailure())
            continue;
        // Loose files are sources of their own: the one that failed is named.
        if (source.Kind == GroupSource::From::LooseFiles) {
            path = source.Files.value(qsizetype(i), path);
            cause = read.Files[i].Problem;
        } else {
            cause = read.Shown[qsizetype(i)] + QStringLiteral(": ") + read.Files[i].Problem;
        }
    }
    if (cause.isEmpty())
        return std::nullopt;
    ReadFailure failure;
    failure.SourcePath = path;
    failure.Cause = cause;
    failure.FilesTotal = int(read.Files.size());
    for (const SourceFile &file : read.Files)
        failure.FilesRead += file.Status == SourceFile::State::Read ? 1 : 0;
    return failure;
}

// The trigger texts of a game archive linked to the group's functions: the
// locale's strings file and the definition file, read in one request (once
// a run when the context keeps a cache). Texts that cannot be read leave the
// records without them, and say nothing.
void LinkArchiveTriggerTexts(GFile &group, const GroupSource &source, const LoadContext &context, LoadBudget &budget)
{
    if (group.LastFunction < 0)
        return;
    const QString locale = UsableLocale(context.Locale);
    const auto read = [&]() -> std::optional<TriggerTexts> {
        const QStringList names = QStringList{ArchiveTriggerStringsName(locale)} + ArchiveTriggerDefinitionNames();
        ArchiveFiles files = ReadArchiveFiles(context.ReaderProgram, source.Path, names, budget);
        if (files.Files.front().Status != SourceFile::State::Read)
            return std::nullopt;
        std::optional<QByteArray> definitions;
        for (size_t i = 1; i < files.Files.size() && !definitions; ++i) {
            if (files.Files[i].Status == SourceFile::State::Read)
                definitions = std::move(files.Files[i].Bytes);
        }
        return TriggerTextsFromBytes(std::move(files.Files.front().Bytes), definitions);
    };
    const auto readNatives = [&] {
        ArchiveFiles natives = ReadArchiveFiles(context.ReaderProgram, source.Path,
                                                {InnerNameFor(source.InnerFolder, QStringLiteral("natives.galaxy"))}, budget);
        return natives.Files.front().Status == SourceFile::State::Read ? natives.Files.front().Bytes : QByteArray();
    };
    TriggerTextsCache own;
    TriggerTextsCache &cache = context.TextsCache ? *context.TextsCache : own;
    cache.Link(group, source.Path + u'\n' + locale, read, readNatives);
}

} // namespace

QString ReadFailure::Line() const
{
    return QStringLiteral("Reading \"%1\" failed: %2; %3 of %4 files were read.")
        .arg(SourcePath, Cause)
        .arg(FilesRead)
        .arg(FilesTotal);
}

QStringList GroupFilesIn(const GroupSource &source, int n)
{
    switch (source.Kind) {
    case GroupSource::From::Archive:
        return GroupFiles(n);
    case GroupSource::From::DataFolder: {
        DiskDataFiles files(source.Path);
        return DataFolderGroupFiles(files, source.InnerFolder, n);
    }
    case GroupSource::From::Commit:
        return CommitFiles(source).GroupFiles(n);
    case GroupSource::From::LooseFiles:
        return source.Files;
    case GroupSource::From::Nothing:
        break;
    }
    return {};
}

namespace {

// Reads and parses the group; its texts are linked apart (LinkTexts), and
// it is marked loaded then. A commit's files come with the commit opened.
GroupLoadResult ReadAndParse(GFile &group, const GroupSource &source, const QStringList &names,
                             const LoadContext &context, LoadBudget &budget, const ProgressSink &progress,
                             CommitFiles *commit)
{
    // A load that failed before (the parse log could not be created) left its
    // text behind; start afresh so that a retry does not hold every file twice.
    group.Lines.clear();
    // The log is created first: when it cannot be, nothing is read.
    QFile log;
    CreateFileAnew(log, QDir(context.LogFolder).filePath(group.Name + QStringLiteral(".log")));

    FilesRead read = ReadFiles(source, names, context, budget, commit);

    GroupLoadResult result;
    for (size_t i = 0; i < read.Files.size(); ++i) {
        SourceFile &file = read.Files[i];
        const QString &shown = read.Shown[qsizetype(i)];
        if (file.Status == SourceFile::State::Read) {
            group.Lines.AppendFile(shown, std::move(file.Bytes));
            continue;
        }
        group.Lines.AppendMarker(shown);
        if (file.Status == SourceFile::State::Missing)
            result.FilesMissing << (source.Kind == GroupSource::From::LooseFiles ? source.Files.value(qsizetype(i))
                                                                                 : names.value(qsizetype(i)));
    }
    result.Failure = FailureOf(source, read);

    // Room for an entry for every tenth line or so, asked for once: growing
    // the log step by step copies it and takes fresh memory each time.
    QByteArray entries;
    entries.reserve(group.Lines.size() * 4);
    ParseGroup(group, progress, [&entries](QByteArrayView entry) {
        // Written through a pointer: appending twice costs more than the
        // copy itself, for each of thousands of entries.
        const qsizetype at = entries.size();
        entries.resize(at + entry.size() + 2);
        char *out = entries.data() + at;
        if (!entry.isEmpty())
            std::memcpy(out, entry.data(), size_t(entry.size()));
        out[entry.size()] = '\r';
        out[entry.size() + 1] = '\n';
    });
    // A log that cannot be written loses diagnostic lines only, never a
    // declaration: it does not stop the load.
    log.write(entries);
    return result;
}

// Links the source's trigger texts to the parsed group, and marks it loaded.
void LinkTexts(GFile &group, const GroupSource &source, const LoadContext &context, LoadBudget &budget,
               CommitFiles *commit)
{
    if (context.LinkTexts) {
        if (source.Kind == GroupSource::From::DataFolder)
            LinkDataFolderTriggerTexts(group, source.Path, source.InnerFolder, context.Locale, context.TextsCache);
        else if (source.Kind == GroupSource::From::Archive)
            LinkArchiveTriggerTexts(group, source, context, budget);
        else if (source.Kind == GroupSource::From::Commit && commit)
            commit->LinkTriggerTexts(group, context);
    }
    group.Loaded = true;
}

GroupLoadResult Load(GFile &group, const GroupSource &source, const QStringList &names, const LoadContext &context,
                     const ProgressSink &progress, CommitFiles *commit)
{
    LoadBudget ownBudget;
    LoadBudget &budget = context.Budget ? *context.Budget : ownBudget;
    std::optional<CommitFiles> opened;
    if (source.Kind == GroupSource::From::Commit && !commit)
        commit = &opened.emplace(source);
    GroupLoadResult result = ReadAndParse(group, source, names, context, budget, progress, commit);
    LinkTexts(group, source, context, budget, commit);
    return result;
}

} // namespace

GroupLoadResult LoadGroup(GFile &group, int n, const GroupSource &source, const LoadContext &context,
                          const ProgressSink &progress)
{
    if (group.Loaded)
        return {};
    // A commit's repository is opened once for the names and their bytes,
    // and once for all the groups of a load that keeps it.
    if (source.Kind == GroupSource::From::Commit) {
        std::optional<CommitFiles> own;
        CommitFiles &commit = context.Commits ? context.Commits->FilesOf(source, context, {n}) : own.emplace(source);
        return Load(group, source, commit.GroupFiles(n), context, progress, &commit);
    }
    return Load(group, source, GroupFilesIn(source, n), context, progress, nullptr);
}

std::vector<GroupLoadResult> LoadGroups(const std::vector<GFile *> &groups, const QList<int> &ns,
                                        const GroupSource &source, const LoadContext &context,
                                        const ProgressSink &progress)
{
    LoadBudget ownBudget;
    CommitCache ownCommits;
    LoadContext one = context;
    if (!one.Budget)
        one.Budget = &ownBudget;
    if (!one.Commits)
        one.Commits = &ownCommits;
    LoadBudget &budget = *one.Budget;
    CommitCache &commits = *one.Commits;
    const bool fromCommit = source.Kind == GroupSource::From::Commit;
    std::vector<GroupLoadResult> results(groups.size());
    // The groups to load, and the numbers of those still to come for the
    // reading ahead.
    std::vector<size_t> pending;
    QList<int> ahead;
    for (size_t k = 0; k < groups.size() && k < size_t(ns.size()); ++k) {
        if (!groups[k]->Loaded) {
            pending.push_back(k);
            ahead << ns[qsizetype(k)];
        }
    }
    std::vector<size_t> parsed;
    // The texts of the groups parsed so far are linked even when a later
    // group cannot be loaded, as one load after another links them.
    auto linkParsed = [&] {
        for (const size_t k : parsed) {
            CommitFiles *commit = fromCommit ? &commits.FilesOf(source, one, {}) : nullptr;
            LinkTexts(*groups[k], source, one, budget, commit);
        }
    };
    try {
        for (size_t i = 0; i < pending.size(); ++i) {
            const size_t k = pending[i];
            GFile &group = *groups[k];
            const int n = ns[qsizetype(k)];
            if (fromCommit) {
                CommitFiles &commit = commits.FilesOf(source, one, ahead.mid(qsizetype(i)));
                results[k] = ReadAndParse(group, source, commit.GroupFiles(n), one, budget, progress, &commit);
            } else {
                results[k] = ReadAndParse(group, source, GroupFilesIn(source, n), one, budget, progress, nullptr);
            }
            parsed.push_back(k);
        }
    } catch (...) {
        linkParsed();
        throw;
    }
    linkParsed();
    return results;
}

GroupLoadResult LoadFiles(GFile &group, const GroupSource &source, const QStringList &names,
                          const LoadContext &context, const ProgressSink &progress)
{
    if (group.Loaded)
        return {};
    return Load(group, source, names, context, progress, nullptr);
}
