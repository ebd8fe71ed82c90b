/*
 * Builds and caches, for a git repository, when each function and constant name first appears and
 * in which later versions its declaration changes. BuildSinceIndex reads each version's groups out
 * of history and parses them. It passes each complete version to AddSinceVersion, which numbers
 * the version by its place in the index and compares every record's blank-collapsed declaration
 * with the one last seen for that name. SinceIndexFor first tries a JSON cache file named by the
 * head commit and a hash of the tracked path, and writes one after a complete build. FindSince and
 * SinceLines only read a finished index.
 */
#include "browser/sinceindex.h"

#include "base/errors.h"
#include "base/safefile.h"
#include "gamefolder/datafolder.h"
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "loading/gitrepository.h"
#include "parser/declparser.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

// Raised whenever what the cache file holds changes meaning, so that an
// older file is built again rather than misread.
constexpr int CacheFormat = 1;
// Far above the index of any real history.
constexpr qint64 MaxCacheSize = qint64(256) * 1024 * 1024;

// A declaration as the diff compares it (SameDeclaration): the Native flag,
// then the declaration with its runs of blanks collapsed. Kept as the
// group's own bytes, whose blanks are single bytes as in the decoded text.
QByteArray Compared(bool native, QByteArrayView declaration)
{
    QByteArray compared;
    compared.reserve(declaration.size() + 1);
    compared += native ? 'n' : '-';
    // Blanks before the first other character leave nothing pending, and trailing blanks are never
    // written: "\tint  x = 1" for a constant gives "-int x = 1".
    bool pendingBlank = false;
    for (const char c : declaration) {
        if (c == ' ' || c == '\t') {
            pendingBlank = compared.size() > 1;
            continue;
        }
        if (pendingBlank)
            compared += ' ';
        pendingBlank = false;
        compared += c;
    }
    return compared;
}

void AddRecord(QHash<QString, SinceEntry> &entries, QHash<QString, SinceLastSeen> &last, int version,
               const QString &name, QByteArray compared)
{
    auto known = last.find(name);
    if (known == last.end()) {
        entries[name].Since = version;
        last.insert(name, {std::move(compared), version});
        return;
    }
    // A name already met in this version keeps its first record, so a later record of the same
    // name, in this group or another, is not compared.
    if (known->Version == version)
        return;
    known->Version = version;
    // A name missing from some versions and found again later is compared with the declaration
    // last seen, not started anew. For example, Since 0, the same in 1 and different in 3 gives
    // Changed {3}.
    if (known->Compared != compared) {
        entries[name].Changed.push_back(version);
        known->Compared = std::move(compared);
    }
}

QJsonObject EntriesJson(const QHash<QString, SinceEntry> &entries)
{
    QJsonObject json;
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        // Each name is stored as [Since, changed...], the shape EntriesFrom reads back.
        QJsonArray versions{entry->Since};
        for (const int changed : entry->Changed)
            versions.append(changed);
        json.insert(entry.key(), versions);
    }
    return json;
}

// The entries of json, each an array: the version it exists since, then the
// versions it changed in, in order, all after it and within count.
std::optional<QHash<QString, SinceEntry>> EntriesFrom(const QJsonValue &json, int count)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    QHash<QString, SinceEntry> entries;
    entries.reserve(object.size());
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // One malformed entry refuses the whole file, so the index is built afresh rather than
        // used in part.
        if (!it->isArray() || it->toArray().isEmpty())
            return std::nullopt;
        SinceEntry entry;
        // Starting at -1 refuses negative numbers. Non-numbers and fractions fail the toInt
        // comparison. Each number must exceed the one before and name an existing version, so
        // SinceLines can index Versions directly.
        int previous = -1;
        for (const QJsonValue version : it->toArray()) {
            const int n = version.toInt(-1);
            if (!version.isDouble() || version.toDouble() != n || n <= previous || n >= count)
                return std::nullopt;
            if (entry.Since < 0)
                entry.Since = n;
            else
                entry.Changed.push_back(n);
            previous = n;
        }
        entries.insert(it.key(), std::move(entry));
    }
    return entries;
}

} // namespace

void AddSinceVersion(SinceIndexBuild &build, const SinceVersion &version, const std::vector<const GFile *> &groups)
{
    // The new version's number is the count before it is added, and that number is what Since and
    // Changed record.
    const int n = int(build.Index.Versions.size());
    build.Index.Versions.push_back(version);
    for (const GFile *group : groups) {
        // Groups are walked in the order given, so the first group holding a name decides that
        // name's declaration for this version.
        for (int k = 0; k <= group->LastFunction; ++k) {
            const GFunction &f = group->Functions[size_t(k)];
            AddRecord(build.Index.Functions, build.LastFunctions, n, group->Text(f.Name),
                      Compared(f.Native, group->Bytes(f.Declaration)));
        }
        for (int k = 0; k <= group->LastConstant; ++k) {
            const GConstant &c = group->Constants[size_t(k)];
            AddRecord(build.Index.Constants, build.LastConstants, n, group->Text(c.Name),
                      Compared(false, group->Bytes(c.Declaration)));
        }
    }
}

const SinceEntry *FindSince(const SinceIndex &index, ApiRecordKind kind, const QString &name)
{
    const QHash<QString, SinceEntry> &entries = kind == ApiRecordKind::Function ? index.Functions : index.Constants;
    const auto found = entries.constFind(name);
    return found == entries.cend() ? nullptr : &*found;
}

QStringList SinceLines(const SinceIndex &index, ApiRecordKind kind, const QString &name)
{
    const SinceEntry *entry = FindSince(index, kind, name);
    if (!entry)
        return {};
    // Version 0 is the first indexed. Example: Since 2 with Changed {4, 5} gives "Since <label 2>"
    // and "Changed in <label 4>, <label 5>".
    QStringList lines{entry->Since == 0 ? QStringLiteral("In every version here")
                                        : QStringLiteral("Since ") + index.Versions[size_t(entry->Since)].Label};
    if (!entry->Changed.empty()) {
        QStringList labels;
        for (const int version : entry->Changed)
            labels << index.Versions[size_t(version)].Label;
        lines << QStringLiteral("Changed in ") + labels.join(QStringLiteral(", "));
    }
    return lines;
}

QString SinceCacheFileName(const QString &headCommit, const QString &trackedPath)
{
    // Twelve hex characters of the tracked path's SHA-1 keep caches of different tracked paths
    // apart. Because the head commit is in the name, a new commit never reuses an older file.
    const QByteArray path = QCryptographicHash::hash(trackedPath.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("since-%1-%2.json").arg(headCommit, QString::fromLatin1(path));
}

std::optional<SinceIndex> LoadSinceIndex(const QString &path, const QString &headCommit)
{
    QFile file;
    // Only a regular file no larger than the cap is read, and at most the cap in bytes.
    if (!OpenRegularFileForReading(file, path) || file.size() > MaxCacheSize)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(MaxCacheSize));
    const QJsonObject json = document.object();
    // Input that is not a JSON object reads as an empty object and fails the format test. An empty
    // head is refused, so no cache counts for an unknown head.
    if (json.value(QStringLiteral("format")).toInt() != CacheFormat
        || json.value(QStringLiteral("head")).toString() != headCommit || headCommit.isEmpty())
        return std::nullopt;

    SinceIndex index;
    const QJsonValue versions = json.value(QStringLiteral("versions"));
    if (!versions.isArray())
        return std::nullopt;
    for (const QJsonValue version : versions.toArray()) {
        const QJsonArray pair = version.toArray();
        // Each version is a [label, commit] pair, in the order SaveSinceIndex writes it.
        if (pair.size() != 2 || !pair[0].isString() || !pair[1].isString())
            return std::nullopt;
        index.Versions.push_back({pair[0].toString(), pair[1].toString()});
    }
    const int count = int(index.Versions.size());
    auto functions = EntriesFrom(json.value(QStringLiteral("functions")), count);
    auto constants = EntriesFrom(json.value(QStringLiteral("constants")), count);
    if (!functions || !constants)
        return std::nullopt;
    index.Functions = std::move(*functions);
    index.Constants = std::move(*constants);
    return index;
}

void SaveSinceIndex(const QString &path, const QString &headCommit, const SinceIndex &index)
{
    QJsonArray versions;
    for (const SinceVersion &version : index.Versions)
        versions.append(QJsonArray{version.Label, version.Commit});
    const QJsonObject json{{QStringLiteral("format"), CacheFormat},
                           {QStringLiteral("head"), headCommit},
                           {QStringLiteral("versions"), versions},
                           {QStringLiteral("functions"), EntriesJson(index.Functions)},
                           {QStringLiteral("constants"), EntriesJson(index.Constants)}};
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw CannotCreateFile(path, QStringLiteral("The folder \"%1\" cannot be created").arg(folder));
    SaveFileReplacing(path, QJsonDocument(json).toJson(QJsonDocument::Compact));
}

SinceIndexBuilt BuildSinceIndex(const QString &folder, const SinceProgress &progress)
{
    SinceIndexBuilt built;
    const GitRepository repository = GitRepository::Open(folder);
    if (repository.Status() != RepositoryStatus::Usable) {
        built.Failure = repository.Problem().isEmpty()
            ? QStringLiteral("\"%1\" has no git history").arg(QDir::toNativeSeparators(folder))
            : repository.Problem();
        return built;
    }
    built.Head = repository.HeadCommit();
    const RepositoryVersions history = repository.Versions();
    // A history read only in part is noted but does not stop the build; the versions it did give
    // are still indexed.
    if (!history.Failure.isEmpty())
        built.LeftOut << history.Failure;
    const int total = int(history.Versions.size());
    SinceIndexBuild build;
    for (int v = 0; v < total; ++v) {
        const RepositoryVersion &version = history.Versions[size_t(v)];
        // One version's groups at a time: the index keeps only what it compares.
        std::vector<std::unique_ptr<GFile>> groups;
        QString failure;
        // The loop stops at the first group that fails to read, and the whole version is then
        // dropped below.
        for (int n = 0; n < GroupCount && failure.isEmpty(); ++n) {
            RepositoryGroup read = repository.ReadGroupFiles(version.Commit, n);
            failure = read.Failure;
            auto group = std::make_unique<GFile>(GroupName(n));
            for (qsizetype i = 0; i < read.Names.size(); ++i) {
                const QString shown = DataFileMarkerName(read.Names[i]);
                // A file that could not be read still adds its marker line, so the group keeps the
                // file's name without its text.
                if (read.Files[i].Read())
                    group->Lines.AppendFile(shown, std::move(read.Files[i].Bytes));
                else
                    group->Lines.AppendMarker(shown);
            }
            ParseGroup(*group, {});
            groups.push_back(std::move(group));
        }
        // A version read in part would show its missing names as removed
        // and then added again.
        if (failure.isEmpty()) {
            std::vector<const GFile *> pointers;
            for (const auto &group : groups)
                pointers.push_back(group.get());
            // Only complete versions get a number, so a dropped version leaves no gap in Versions.
            AddSinceVersion(build, {version.Label, version.Commit}, pointers);
        } else {
            built.LeftOut << QStringLiteral("Since and changed leave out %1: %2").arg(version.Label, failure);
        }
        // The progress callback gets the versions done and the total. A false answer ends the
        // build with Failure "stopped" and no Index.
        if (progress && !progress(v + 1, total)) {
            built.Failure = QStringLiteral("stopped");
            return built;
        }
    }
    built.Index = std::move(build.Index);
    return built;
}

SinceIndexBuilt SinceIndexFor(const QString &folder, const QString &cacheFolder, const SinceProgress &progress)
{
    // Without a cache folder of its own (no home), nothing is kept: a
    // relative one would land in the current directory.
    const bool cacheUsable = !cacheFolder.isEmpty() && QDir::isAbsolutePath(cacheFolder);
    std::optional<QString> tracked;
    if (cacheUsable) {
        const GitRepository repository = GitRepository::Open(folder);
        if (repository.Status() == RepositoryStatus::Usable) {
            tracked = repository.TrackedPath();
            const QString head = repository.HeadCommit();
            const QString cacheFile = QDir(cacheFolder).filePath(SinceCacheFileName(head, *tracked));
            // A usable cache file returns at once, without reading the history.
            if (auto kept = LoadSinceIndex(cacheFile, head))
                return {std::move(kept), head, {}, {}};
        }
    }
    SinceIndexBuilt built = BuildSinceIndex(folder, progress);
    // Only a complete build is written. One with versions left out would otherwise be read back
    // under the same head as if it were whole.
    if (cacheUsable && built.Index && built.LeftOut.isEmpty() && tracked) {
        // A cache that cannot be written only means a rebuild next time; the built index is still
        // returned.
        try {
            SaveSinceIndex(QDir(cacheFolder).filePath(SinceCacheFileName(built.Head, *tracked)), built.Head,
                           *built.Index);
        } catch (const QuillmarkError &) {
        }
    }
    return built;
}
