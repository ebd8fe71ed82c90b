// A data folder's git history read as versions, on repositories written by
// the test through libgit2: what a folder's repository allows, the versions
// its history holds, the files read at a commit, and damaged objects.
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "loading/gitrepository.h"

#include "support/gitfixtures.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Short name for the data folder that each built commit puts its files under unless another prefix
// is given; the tests join it with TriggerLibs paths to reach single files.
const QString &Mirror = MirrorDataFolder;

// 2020-01-01 12:00 UTC; commit i of a history is made i days later.
constexpr qint64 FirstDay = 1577880000;
// Seconds in a day: commit i is dated FirstDay + i * Day, so index 2 lands at 1578052800, which
// the expected rows read as 2020-01-03.
constexpr qint64 Day = 86400;

// Files of one build under prefix, through MirrorBuild. The revision tells apart commits that
// share a label: packedHistory reads "native void NB1fix ();" at Build("B1", "fix"), so label and
// revision both reach the natives file's bytes.
GitFiles Build(const QString &label, const QString &revision = QString(), const QString &prefix = Mirror)
{
    return MirrorBuild(label, revision, prefix);
}

// Overlays more on files: a null QByteArray value removes that path, any other value adds or
// replaces it. An empty but non-null array, as from a "" literal, is still inserted as an empty
// file. files is taken by value, so the caller's map is left as it was.
GitFiles With(GitFiles files, const GitFiles &more)
{
    for (auto it = more.cbegin(); it != more.cend(); ++it) {
        // Only a null array removes; the versions rows use QByteArray() to drop BuildId.txt and
        // "\r\n" to keep it with an empty first line.
        if (it.value().isNull())
            files.remove(it.key());
        else
            files.insert(it.key(), it.value());
    }
    return files;
}

// A file read as "name=bytes", or "name missing", "name too large",
// "name unreadable".
QStringList Described(const QStringList &names, const QList<FileBytes> &files)
{
    // One line per name, paired with files by index; files.value(i) gives a default FileBytes when
    // files is shorter than names.
    QStringList lines;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const FileBytes file = files.value(i);
        switch (file.Problem) {
        // Bytes are trimmed so a fixture's trailing "\n" or "\r\n" does not show: "B1\n" becomes
        // "BuildId.txt=B1".
        case ReadProblem::None: lines << names[i] + u'=' + QString::fromLatin1(file.Bytes).trimmed(); break;
        case ReadProblem::Missing: lines << names[i] + QStringLiteral(" missing"); break;
        case ReadProblem::NotRegular: lines << names[i] + QStringLiteral(" not regular"); break;
        case ReadProblem::TooLarge: lines << names[i] + QStringLiteral(" too large"); break;
        case ReadProblem::Unreadable: lines << names[i] + QStringLiteral(" unreadable"); break;
        }
    }
    return lines;
}

// The versions as "label|date|index of the commit".
QStringList Described(const std::vector<RepositoryVersion> &versions, const QStringList &commits)
{
    // The index comes from commits.indexOf, so a version whose commit is not in the list would
    // show as -1.
    QStringList lines;
    for (const RepositoryVersion &version : versions)
        lines << QStringLiteral("%1|%2|%3").arg(version.Label, version.Date).arg(commits.indexOf(version.Commit));
    return lines;
}

// A bare repository at folder with one commit per tree, a day apart.
QStringList CommitAll(GitFixture &fixture, const QList<GitFiles> &commits)
{
    // ids[i] is the commit made from commits[i], dated i days after FirstDay; Described relies on
    // this order to turn a commit back into its index.
    QStringList ids;
    for (qsizetype i = 0; i < commits.size(); ++i)
        ids << fixture.Commit(commits[i], FirstDay + i * Day);
    return ids;
}

// The ways DamageObject breaks one loose object, each matched by a row that checks how reading
// stops.
enum class Damage { Garbage, Truncated, Removed, HeaderTooShort };

// A loose object's file: its header and bytes, deflated.
QByteArray LooseObjectBytes(const QByteArray &content)
{
    // qCompress writes a 4-byte length and then a zlib stream; dropping the length leaves the zlib
    // stream, which is the form a git loose object file has.
    return qCompress(content).mid(4); // qCompress puts the length first
}

// Works on the loose object file of id only; after Pack an object may have no such file, so the
// packed case is damaged byte by byte in damagedPackedFile instead.
bool DamageObject(const GitFixture &fixture, const QString &id, Damage damage)
{
    const QString path = fixture.LooseObjectPath(id);
    switch (damage) {
    case Damage::Garbage: return DamageObjectFile(path, "not an object at all");
    // Keeps only the first 12 compressed bytes, so the object cannot be inflated whole.
    case Damage::Truncated: return DamageObjectFile(path, ReadFileBytes(path).left(12));
    case Damage::Removed: return QFile::remove(path);
    // A correctly deflated object whose header claims 3 bytes of blob but holds 25; the explicit
    // length 7 keeps the NUL that ends the header, which a C string would cut off.
    case Damage::HeaderTooShort:
        return DamageObjectFile(path, LooseObjectBytes(QByteArray("blob 3\0", 7) + "far more than three bytes"));
    }
    // Reached only for an int outside the enum; false makes the caller's QVERIFY fail.
    return false;
}

} // namespace

// Each *_data slot fills the rows that the slot of the same name without the suffix runs once per
// row.
class TestGitRepository : public QObject
{
    Q_OBJECT

private slots:
    void status_data();
    void status();
    void versions_data();
    void versions();
    void authorDate_data();
    void authorDate();
    void firstParentOnly();
    void packedHistory();
    void readFiles_data();
    void readFiles();
    void groupFiles_data();
    void groupFiles();
    void fileOverTheCap();
    void damagedHistory_data();
    void damagedHistory();
    void damagedFiles_data();
    void damagedFiles();
    void damagedPackedFile();
    void findVersion_data();
    void findVersion();
};

// setup is a keyword status() acts on; status is a RepositoryStatus kept as int; tracked is the
// expected TrackedPath; problem is a part the Problem text must contain, or empty when there must
// be none.
void TestGitRepository::status_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("tracked");
    QTest::addColumn<QString>("problem");

    // Turns the C strings and the enum into column values so each row fits on one call.
    const auto row = [](const char *name, const char *setup, RepositoryStatus status, const char *tracked,
                        const char *problem) {
        QTest::newRow(name) << QString::fromLatin1(setup) << int(status) << QString::fromLatin1(tracked)
                            << QString::fromLatin1(problem);
    };
    row("a plain folder", "plain", RepositoryStatus::NoRepository, "", "");
    row("a bare repository", "bare", RepositoryStatus::Usable, "", "");
    row("a work tree's root", "worktree", RepositoryStatus::Usable, "", "");
    // The work tree root is the repository; the folder opened lies two levels below, and
    // TrackedPath gives it relative to the root.
    row("a folder below a work tree's root", "below", RepositoryStatus::Usable, "data/sc2", "");
    // The commit spells the folder Data/SC2 while the folder opened is data/sc2; the tracked path
    // comes back in the folder's own spelling.
    row("a folder tracked in another letter case", "case", RepositoryStatus::Usable, "data/sc2", "");
    // "other" is created on disk only and never committed, yet TrackedPath still reports it.
    row("a folder not tracked in HEAD", "untracked", RepositoryStatus::NotTracked, "other",
        "is not tracked in HEAD of the git repository");
    row("a shallow clone", "shallow", RepositoryStatus::Shallow, "", "is a shallow clone and holds no history");
    // No commit is made; the status is FilesMissing rather than CannotOpen.
    row("no commit yet", "empty", RepositoryStatus::FilesMissing, "", "has no commit yet");
    row("HEAD without TriggerLibs", "nofiles", RepositoryStatus::FilesMissing, "",
        "holds no TriggerLibs folder with natives.galaxy or NativeLib.galaxy");
    row("a repository format libgit2 does not know", "format", RepositoryStatus::CannotOpen, "",
        "Cannot read the git history of");
    row("HEAD's commit damaged", "damagedhead", RepositoryStatus::CannotOpen, "", "Cannot read the git history of");
    // Expects the problem to name the pack index file, whose name starts with "pack-".
    row("a pack index damaged", "damagedindex", RepositoryStatus::CannotOpen, "", "the pack index pack-");
}

void TestGitRepository::status()
{
    QFETCH(QString, setup);
    QFETCH(int, status);
    QFETCH(QString, tracked);
    QFETCH(QString, problem);
    QTemporaryDir root;
    QString folder = root.filePath("repo");
    // A folder with no repository at all.
    if (setup == u"plain") {
        QVERIFY(QDir().mkpath(folder));
    } else {
        // Only these four setups need a work tree; every other one makes a bare repository at
        // folder itself.
        const bool workTree = setup == u"worktree" || setup == u"below" || setup == u"case" || setup == u"untracked";
        GitFixture fixture(folder, !workTree);
        // "none" lets the !head.isEmpty() check pass for "empty", where no commit is made;
        // elsewhere head is the commit id and empty on failure.
        QString head = QStringLiteral("none");
        if (setup == u"below" || setup == u"untracked") {
            head = fixture.Commit(Build("B1", {}, "data/sc2/" + Mirror), FirstDay);
            // The folder to open moves below the root only after committing; mkpath below then
            // makes it exist on disk.
            folder += setup == u"below" ? "/data/sc2" : "/other";
        } else if (setup == u"case") {
            head = fixture.Commit(Build("B1", {}, "Data/SC2/" + Mirror), FirstDay);
            folder += "/data/sc2";
        } else if (setup == u"nofiles") {
            head = fixture.Commit({{"README.md", "nothing here\n"}}, FirstDay);
        } else if (setup != u"empty") {
            // Two commits, so HEAD's commit has a parent; "damagedhead" garbles the newer one,
            // which HEAD points at.
            fixture.Commit(Build("B1"), FirstDay);
            head = fixture.Commit(Build("B2"), FirstDay + Day);
        }
        QVERIFY2(fixture.Ok() && !head.isEmpty(), qPrintable(fixture.Error()));
        QVERIFY(QDir().mkpath(folder));
        if (setup == u"shallow")
            QVERIFY(fixture.MakeShallow(head));
        if (setup == u"damagedhead")
            QVERIFY(DamageObject(fixture, head, Damage::Garbage));
        if (setup == u"damagedindex") {
            // Packing first gives the repository an .idx file to damage; the size check keeps the
            // index at 1100 inside the array.
            QVERIFY2(fixture.Pack(), qPrintable(fixture.Error()));
            const QDir packs(fixture.GitDir() + "/objects/pack");
            const QString index = packs.filePath(packs.entryList({"*.idx"}).value(0));
            QByteArray bytes = ReadFileBytes(index);
            QVERIFY(bytes.size() > 1100);
            bytes[1100] = char(bytes[1100] ^ 0x40); // in the table of object ids
            QVERIFY(DamageObjectFile(index, bytes));
        }
        if (setup == u"format") {
            // The whole config is replaced, keeping bare = true, so only the unknown format
            // version 99 stops libgit2 from opening it.
            QVERIFY(WriteFileBytes(fixture.GitDir() + "/config",
                                   "[core]\n\trepositoryformatversion = 99\n\tbare = true\n"));
        }
    }
    // Status is compared as int because the column holds the enum as int.
    const GitRepository repository = GitRepository::Open(folder);
    QCOMPARE(int(repository.Status()), status);
    QCOMPARE(repository.TrackedPath(), tracked);
    if (problem.isEmpty())
        QCOMPARE(repository.Problem(), QString());
    else
        QVERIFY2(repository.Problem().contains(problem), qPrintable(repository.Problem()));
    // Only a usable history lists versions.
    QCOMPARE(repository.Versions().Versions.empty(), RepositoryStatus(status) != RepositoryStatus::Usable);
}

// Each row lists the trees committed a day apart and the versions expected as "label|date|index".
void TestGitRepository::versions_data()
{
    QTest::addColumn<QList<GitFiles>>("commits");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one version per build")
        << QList<GitFiles>{Build("B1"), Build("B2"), Build("B3")}
        << QStringList{"B1|2020-01-01|0", "B2|2020-01-02|1", "B3|2020-01-03|2"};
    // Commit 1 keeps the label B1, so it is skipped, and B2 keeps its own date and index:
    // 2020-01-03 and 2.
    QTest::newRow("a commit that keeps the label is no version")
        << QList<GitFiles>{Build("B1"), Build("B1", "fix"), Build("B2")}
        << QStringList{"B1|2020-01-01|0", "B2|2020-01-03|2"};
    QTest::newRow("a label that comes back is a version again")
        << QList<GitFiles>{Build("B1"), Build("B2"), Build("B1", "again")}
        << QStringList{"B1|2020-01-01|0", "B2|2020-01-02|1", "B1|2020-01-03|2"};
    // The README-only commits give no version but still use up a day, so B1 is dated 2020-01-02
    // with index 1.
    QTest::newRow("commits without the data folder are no versions")
        << QList<GitFiles>{{{"README.md", "soon\n"}}, Build("B1"), {{"README.md", "gone\n"}}, Build("B2")}
        << QStringList{"B1|2020-01-02|1", "B2|2020-01-04|3"};
    // BuildId.txt is removed and BUILDID.TXT added in a folder spelled
    // Mods/Core.SC2Mod/Base.SC2Data; the label B1 is still found, so names are matched in any
    // letter case.
    QTest::newRow("paths change letter case between commits")
        << QList<GitFiles>{With(Build("B1", {}, "Mods/Core.SC2Mod/Base.SC2Data"),
                                {{"Mods/Core.SC2Mod/Base.SC2Data/BuildId.txt", QByteArray()},
                                 {"Mods/Core.SC2Mod/Base.SC2Data/BUILDID.TXT", "B1\n"}}),
                           Build("B2")}
        << QStringList{"B1|2020-01-01|0", "B2|2020-01-02|1"};
    // The first commit holds both the built folder and a TriggerLibs with BuildId.txt at the root,
    // and it is labelled B1; the second holds only the root one and is labelled B0.
    QTest::newRow("the first TriggerLibs in the data-folder order gives the label")
        << QList<GitFiles>{With(Build("B1"), {{"TriggerLibs/natives.galaxy", "native void R ();\r\n"},
                                              {"BuildId.txt", "B0\n"}}),
                           {{"TriggerLibs/natives.galaxy", "native void R ();\r\n"}, {"BuildId.txt", "B0\n"}}}
        << QStringList{"B1|2020-01-01|0", "B0|2020-01-02|1"};
    // NativeLib.galaxy alone makes the folder count, without natives.galaxy.
    QTest::newRow("TriggerLibs holding NativeLib.galaxy alone")
        << QList<GitFiles>{{{"base.sc2data/BuildId.txt", "B5\n"},
                            {"base.sc2data/TriggerLibs/NativeLib.galaxy", "void F () {\r\n}\r\n"}}}
        << QStringList{"B5|2020-01-01|0"};
    QTest::newRow("first line of BuildId.txt, trimmed")
        << QList<GitFiles>{With(Build("B1"), {{Mirror + "/BuildId.txt", " B7 \r\nsecond line\r\n"}})}
        << QStringList{"B7|2020-01-01|0"};
    // The label keeps 1024 bytes of the 2001-byte line: "B" followed by 1023 nines.
    QTest::newRow("a long first line is cut at 1 KB")
        << QList<GitFiles>{With(Build("B1"), {{Mirror + "/BuildId.txt", "B" + QByteArray(2000, '9') + "\n"}})}
        << QStringList{"B" + QString(1023, u'9') + "|2020-01-01|0"};
    // Commit 0 has no BuildId.txt and takes the folder name; commit 1's BuildId.txt has an empty
    // first line and falls back to the same name, so it is no new version and only one line is
    // expected.
    QTest::newRow("without BuildId.txt, the name of the folder holding TriggerLibs")
        << QList<GitFiles>{With(Build("B1"), {{Mirror + "/BuildId.txt", QByteArray()}}),
                           With(Build("B2"), {{Mirror + "/BuildId.txt", "\r\n"}})}
        << QStringList{"base.sc2data|2020-01-01|0"};
}

// Opens the bare repository itself; HeadCommit must be the last commit made.
void TestGitRepository::versions()
{
    QFETCH(QList<GitFiles>, commits);
    QFETCH(QStringList, expected);
    QTemporaryDir root;
    GitFixture fixture(root.filePath("repo.git"), true);
    const QStringList ids = CommitAll(fixture, commits);
    QVERIFY2(fixture.Ok(), qPrintable(fixture.Error()));

    const GitRepository repository = GitRepository::Open(root.filePath("repo.git"));
    QCOMPARE(repository.Status(), RepositoryStatus::Usable);
    QCOMPARE(repository.HeadCommit(), ids.last());
    const RepositoryVersions listed = repository.Versions();
    QCOMPARE(listed.Failure, QString());
    QCOMPARE(Bracketed(Described(listed.Versions, ids)), Bracketed(expected));
    // BuildLabelAt, reading a single commit, must agree with the label the history walk gave.
    for (const RepositoryVersion &version : listed.Versions)
        QCOMPARE(repository.BuildLabelAt(version.Commit), std::optional<QString>(version.Label));
}

// A commit time and the author's UTC offset in minutes; date is the calendar day the version is
// given.
void TestGitRepository::authorDate_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("offsetMinutes");
    QTest::addColumn<QString>("date");

    // 2020-01-02 03:00 UTC
    QTest::newRow("UTC") << qint64(1577934000) << 0 << "2020-01-02";
    // 03:00 UTC moved back 300 minutes is 22:00 of the day before.
    QTest::newRow("behind UTC, the day before") << qint64(1577934000) << -300 << "2020-01-01";
    // 19:00 UTC on 2020-01-01 moved forward 600 minutes is 05:00 on 2020-01-02.
    QTest::newRow("ahead of UTC, the day after") << qint64(1577934000) - 8 * 3600 << 600 << "2020-01-02";
}

void TestGitRepository::authorDate()
{
    QFETCH(qint64, time);
    QFETCH(int, offsetMinutes);
    QFETCH(QString, date);
    QTemporaryDir root;
    GitFixture fixture(root.filePath("repo.git"), true);
    // The third argument sets the author's offset in minutes.
    QVERIFY(!fixture.Commit(Build("B1"), time, offsetMinutes).isEmpty());
    const RepositoryVersions listed = GitRepository::Open(root.filePath("repo.git")).Versions();
    QCOMPARE(listed.Versions.size(), size_t(1));
    QCOMPARE(listed.Versions.front().Date, date);
}

void TestGitRepository::firstParentOnly()
{
    // A build committed on a side branch and merged is no version of HEAD's branch.
    QTemporaryDir root;
    GitFixture fixture(root.filePath("repo.git"), true);
    // side branches off first, and merge has HEAD's commit as first parent and side as second; B5
    // at index 1 must not be listed.
    const QString first = fixture.Commit(Build("B1"), FirstDay);
    const QString side = fixture.SideCommit(Build("B5"), FirstDay + Day, first);
    const QString merge = fixture.Commit(Build("B2"), FirstDay + 2 * Day, 0, {side});
    QVERIFY2(!merge.isEmpty(), qPrintable(fixture.Error()));
    const RepositoryVersions listed = GitRepository::Open(root.filePath("repo.git")).Versions();
    QCOMPARE(Described(listed.Versions, {first, side, merge}), (QStringList{"B1|2020-01-01|0", "B2|2020-01-03|2"}));
}

// Pack moves the objects into a pack; the check that the first commit's loose file is gone shows
// the reads below come from the pack.
void TestGitRepository::packedHistory()
{
    // A clone keeps its objects packed, most of them as deltas of others.
    QTemporaryDir root;
    GitFixture fixture(root.filePath("repo.git"), true);
    const QStringList ids = CommitAll(fixture, {Build("B1"), Build("B1", "fix"), Build("B2")});
    QVERIFY2(fixture.Pack(), qPrintable(fixture.Error()));
    QVERIFY(!QFile::exists(fixture.LooseObjectPath(ids.first())));

    const GitRepository repository = GitRepository::Open(root.filePath("repo.git"));
    const RepositoryVersions listed = repository.Versions();
    QCOMPARE(listed.Failure, QString());
    QCOMPARE(Described(listed.Versions, ids), (QStringList{"B1|2020-01-01|0", "B2|2020-01-03|2"}));
    // ids[1] is no version, yet its files are read: the natives carry the "fix" revision.
    const RepositoryGroup natives = repository.ReadGroupFiles(ids[1], NativesGroup);
    QCOMPARE(Described(natives.Names, natives.Files), QStringList{"natives.galaxy=native void NB1fix ();"});
}

// Each row gives the committed files, the names asked for, and the expected lines as the name
// found, then "=bytes" or its problem.
void TestGitRepository::readFiles_data()
{
    // Files named relative to the data folder "data" of a work tree: each as
    // the name found for it, then its bytes.
    QTest::addColumn<GitFiles>("files");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    // Two files whose names differ only in letter case.
    const GitFiles twins{{"data/TriggerLibs/natives.galaxy", "lower"}, {"data/TriggerLibs/Natives.galaxy", "upper"}};
    QTest::newRow("the exact name first")
        << twins << QStringList{"TriggerLibs/natives.galaxy", "TriggerLibs/Natives.galaxy"}
        << QStringList{"TriggerLibs/natives.galaxy=lower", "TriggerLibs/Natives.galaxy=upper"};
    // git sorts tree entries by bytes, and "N" comes before "n", so Natives.galaxy is the first
    // match and its bytes "upper" are read.
    QTest::newRow("any other case: the first in the tree's order")
        << twins << QStringList{"triggerlibs/NATIVES.GALAXY"} << QStringList{"TriggerLibs/Natives.galaxy=upper"};
    // A folder asked for as a file is missing; the last name is found in another case.
    QTest::newRow("missing files and folders, a folder asked as a file")
        << GitFiles{{"data/TriggerLibs/GameData/A.galaxy", "a"}}
        << QStringList{"TriggerLibs/B.galaxy", "Nowhere/A.galaxy", "TriggerLibs/GameData", "TriggerLibs/GameData/a.GALAXY"}
        << QStringList{"TriggerLibs/B.galaxy missing", "Nowhere/A.galaxy missing", "TriggerLibs/GameData missing",
                       "TriggerLibs/GameData/A.galaxy=a"};
    // ".." reaches the repository root above the data folder, in any case and through a
    // TriggerLibs that does not exist; a second ".." above the root finds nothing.
    QTest::newRow("above the data folder, not above the repository")
        << GitFiles{{"BuildId.txt", "B3"}, {"data/x", "x"}}
        << QStringList{"../buildid.txt", "TriggerLibs/../../BuildId.txt", "../../BuildId.txt"}
        << QStringList{"../BuildId.txt=B3", "../BuildId.txt=B3", "../../BuildId.txt missing"};
    QTest::newRow("an empty file is read") << GitFiles{{"data/BuildId.txt", ""}} << QStringList{"BuildId.txt"}
                                           << QStringList{"BuildId.txt="};
}

void TestGitRepository::readFiles()
{
    QFETCH(GitFiles, files);
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    QTemporaryDir root;
    // A work tree named clone; its data folder is made on disk since the files live only in the
    // commit.
    GitFixture fixture(root.filePath("clone"), false);
    const QString commit = fixture.Commit(files, FirstDay);
    QVERIFY2(!commit.isEmpty(), qPrintable(fixture.Error()));
    QVERIFY(QDir().mkpath(root.filePath("clone/data")));

    const GitRepository repository = GitRepository::Open(root.filePath("clone/data"));
    const auto atCommit = repository.FilesAt(commit);
    QStringList found;
    QList<FileBytes> read;
    for (const QString &name : names) {
        // Find gives the path in the tree's spelling; when it finds nothing the name stays as
        // asked and a Missing result is made here.
        const auto path = atCommit->Find(name, EntryWanted::File);
        found << path.value_or(name);
        read << (path ? atCommit->Read(*path, MaxDataFileBytes) : FileBytes{{}, ReadProblem::Missing, 0, {}});
    }
    // An empty Damage means no damaged object was met while finding and reading.
    QCOMPARE(atCommit->Damage(), QString());
    QCOMPARE(Bracketed(Described(found, read)), Bracketed(expected));
}

void TestGitRepository::groupFiles_data()
{
    QTest::addColumn<GitFiles>("files");
    QTest::addColumn<int>("group");
    QTest::addColumn<QStringList>("expected");

    // The TriggerLibs folder of the built data folder, which each group's files live in.
    const QString t = Mirror + "/TriggerLibs/";
    QTest::newRow("Natives") << Build("B1") << int(NativesGroup) << QStringList{"natives.galaxy=native void NB1 ();"};
    // Triggers reads the header before NativeLib.galaxy.
    QTest::newRow("Triggers with its header")
        << With(Build("B1"), {{t + "NativeLib_h.galaxy", "void LB1 ();"}}) << int(TriggersGroup)
        << QStringList{"NativeLib_h.galaxy=void LB1 ();", "NativeLib.galaxy=void LB1 () {\r\n}"};
    QTest::newRow("Triggers without a header") << Build("B1") << int(TriggersGroup)
                                               << QStringList{"NativeLib.galaxy=void LB1 () {\r\n}"};
    // Files come in the order of the include lines, not the tree's; Gone.galaxy, absent from the
    // tree, is still listed as missing.
    QTest::newRow("Game Data as its include list names it, in any case")
        << With(Build("B1"), {{t + "GameData/GameDataAllNatives.galaxy",
                               "include \"TriggerLibs/GameData/c.galaxy\"\r\ninclude \"TriggerLibs/GameData/Gone.galaxy\"\r\n"
                               "include \"TriggerLibs/GameData/A.galaxy\"\r\n"}})
        << int(GameDataGroup)
        << QStringList{"GameData/c.galaxy=const int c_cB1 = 3;", "GameData/Gone.galaxy missing",
                       "GameData/A.galaxy=const int c_aB1 = 1;"};
    // Catalogue names use backslashes; each copy is turned to slashes to match, and all are
    // expected missing.
    QStringList catalogue;
    for (QString name : GroupFiles(GameDataGroup))
        catalogue << name.replace(u'\\', u'/') + " missing";
    // A null value removes the include list, so the catalogue's names are used instead.
    QTest::newRow("Game Data without an include list: the catalogue's files")
        << With(Build("B1"), {{t + "GameData/GameDataAllNatives.galaxy", QByteArray()}}) << int(GameDataGroup)
        << catalogue;
    // Without TriggerLibs the group still names natives.galaxy, as missing, and the Failure stays
    // empty.
    QTest::newRow("a commit without TriggerLibs") << GitFiles{{"README.md", "x"}} << int(NativesGroup)
                                                  << QStringList{"natives.galaxy missing"};
}

void TestGitRepository::groupFiles()
{
    QFETCH(GitFiles, files);
    QFETCH(int, group);
    QFETCH(QStringList, expected);
    QTemporaryDir root;
    GitFixture fixture(root.filePath("repo.git"), true);
    // The group is read at the first commit, not at HEAD, which holds another build.
    const QStringList ids = CommitAll(fixture, {files, Build("B9")});
    QVERIFY2(fixture.Ok(), qPrintable(fixture.Error()));

    const RepositoryGroup read = GitRepository::Open(root.filePath("repo.git")).ReadGroupFiles(ids.first(), group);
    QCOMPARE(read.Failure, QString());
    QCOMPARE(Bracketed(Described(read.Names, read.Files)), Bracketed(expected));
}

// natives.galaxy is one byte over MaxDataFileBytes and NativeLib.galaxy exactly at it.
void TestGitRepository::fileOverTheCap()
{
    QTemporaryDir root;
    GitFixture fixture(root.filePath("repo.git"), true);
    const qsizetype cap = qsizetype(MaxDataFileBytes);
    const QString commit = fixture.Commit(With(Build("B1"), {{Mirror + "/TriggerLibs/natives.galaxy", QByteArray(cap + 1, ' ')},
                                                             {Mirror + "/TriggerLibs/NativeLib.galaxy", QByteArray(cap, ' ')}}),
                                          FirstDay);
    QVERIFY2(!commit.isEmpty(), qPrintable(fixture.Error()));
    const GitRepository repository = GitRepository::Open(root.filePath("repo.git"));
    const auto files = repository.FilesAt(commit);
    const FileBytes over = files->Read(Mirror + "/TriggerLibs/natives.galaxy", MaxDataFileBytes);
    QCOMPARE(over.Problem, ReadProblem::TooLarge);
    // The size of a file refused as too large is still reported: cap + 1.
    QCOMPARE(over.Size, qint64(cap) + 1);
    // A file over the cap is left out; the files after it are still read.
    const FileBytes at = files->Read(Mirror + "/TriggerLibs/NativeLib.galaxy", MaxDataFileBytes);
    QCOMPARE(at.Problem, ReadProblem::None);
    QCOMPARE(at.Bytes.size(), cap);
    // A smaller cap asked for counts too.
    QCOMPARE(files->Read(Mirror + "/BuildId.txt", 2).Problem, ReadProblem::TooLarge);
    QCOMPARE(files->Read(Mirror + "/BuildId.txt", 3).Bytes, QByteArray("B1\n"));
}

// commit is the index of the commit whose object is damaged; object names which object; expected
// lists the versions still given.
void TestGitRepository::damagedHistory_data()
{
    QTest::addColumn<int>("commit");
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("damage");
    QTest::addColumn<QStringList>("expected");

    // Damage at commit 1 ends the walk back from HEAD there, so only B3 at index 2 remains.
    QTest::newRow("a commit, garbage") << 1 << "commit" << int(Damage::Garbage) << QStringList{"B3|2020-01-03|2"};
    QTest::newRow("a commit's tree, removed") << 1 << "tree" << int(Damage::Removed) << QStringList{"B3|2020-01-03|2"};
    QTest::newRow("a TriggerLibs folder, truncated")
        << 1 << "triggerlibs" << int(Damage::Truncated) << QStringList{"B3|2020-01-03|2"};
    // The oldest commit's BuildId.txt blob is broken, so B1 is lost while B2 and B3 stay.
    QTest::newRow("the oldest BuildId.txt, garbage")
        << 0 << "buildid" << int(Damage::Garbage) << QStringList{"B2|2020-01-02|1", "B3|2020-01-03|2"};
}

void TestGitRepository::damagedHistory()
{
    QFETCH(int, commit);
    QFETCH(QString, object);
    QFETCH(int, damage);
    QFETCH(QStringList, expected);
    QTemporaryDir root;
    GitFixture fixture(root.filePath("repo.git"), true);
    const QStringList ids = CommitAll(fixture, {Build("B1"), Build("B2"), Build("B3")});
    QVERIFY2(fixture.Ok(), qPrintable(fixture.Error()));
    // The commit, its root tree, its TriggerLibs tree, or the blob "B<commit+1>\n" that
    // BuildId.txt holds; for commit 0 that is "B1\n".
    const QString id = object == u"commit" ? ids[commit]
                       : object == u"tree" ? fixture.TreeId(ids[commit])
                       : object == u"triggerlibs" ? fixture.TreeId(ids[commit], Mirror + "/TriggerLibs")
                                                  : fixture.BlobId(QStringLiteral("B%1\n").arg(commit + 1).toUtf8());
    QVERIFY(!id.isEmpty());
    QVERIFY(DamageObject(fixture, id, Damage(damage)));

    const GitRepository repository = GitRepository::Open(root.filePath("repo.git"));
    QCOMPARE(repository.Status(), RepositoryStatus::Usable);
    const RepositoryVersions listed = repository.Versions();
    QCOMPARE(Bracketed(Described(listed.Versions, ids)), Bracketed(expected));
    // The failure names the first 12 characters of the commit id where the walk stopped.
    QVERIFY2(listed.Failure.contains(QStringLiteral("ends at commit %1, which cannot be read: ").arg(ids[commit].left(12))),
             qPrintable(listed.Failure));
    // The versions kept still read.
    const RepositoryGroup natives = repository.ReadGroupFiles(ids.last(), NativesGroup);
    QCOMPARE(Described(natives.Names, natives.Files), QStringList{"natives.galaxy=native void NB3 ();"});
}

void TestGitRepository::damagedFiles_data()
{
    // failure is a prefix the Failure must start with; "%1" in it stands for the damaged object's
    // id.
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("damage");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("failure");

    // The damaged object ends the reading: what comes after it is not read.
    QStringList catalogue;
    for (QString name : GroupFiles(GameDataGroup))
        catalogue << name.replace(u'\\', u'/') + " unreadable";
    // A is read, then B is damaged, and C after it is left unread.
    const QStringList readUpToB{"GameData/A.galaxy=const int c_aB1 = 1;", "GameData/B.galaxy unreadable",
                                "GameData/C.galaxy unreadable"};
    const QString t = Mirror + "/TriggerLibs/GameData/";
    QTest::newRow("a file, garbage") << "B.galaxy" << int(Damage::Garbage) << readUpToB << t + "B.galaxy: damaged (";
    QTest::newRow("a file, truncated") << "B.galaxy" << int(Damage::Truncated) << readUpToB << t + "B.galaxy: damaged (";
    QTest::newRow("a file, removed") << "B.galaxy" << int(Damage::Removed) << readUpToB << t + "B.galaxy: damaged (";
    // This damage leaves the object readable as zlib, so the message is given whole and the id put
    // in for %1.
    QTest::newRow("a file holding more than its header says")
        << "B.galaxy" << int(Damage::HeaderTooShort) << readUpToB
        << t + "B.galaxy: damaged (object %1 is damaged: it holds more than its header says)";
    // With the include list unreadable, the catalogue's names are used, each unreadable.
    QTest::newRow("the include list") << "GameDataAllNatives.galaxy" << int(Damage::Garbage) << catalogue
                                      << t + "GameDataAllNatives.galaxy: damaged (";
    // The GameData tree itself is truncated; the failure names the include list, the first file
    // looked up under it.
    QTest::newRow("the GameData folder") << "GameData" << int(Damage::Truncated) << catalogue
                                         << t + "GameDataAllNatives.galaxy: damaged (";
}

void TestGitRepository::damagedFiles()
{
    QFETCH(QString, object);
    QFETCH(int, damage);
    QFETCH(QStringList, expected);
    QFETCH(QString, failure);
    QTemporaryDir root;
    GitFixture fixture(root.filePath("repo.git"), true);
    const GitFiles files = Build("B1");
    const QString commit = fixture.Commit(files, FirstDay);
    QVERIFY2(!commit.isEmpty(), qPrintable(fixture.Error()));
    // The GameData folder itself, or one file in it.
    const QString path = Mirror + "/TriggerLibs/GameData" + (object == u"GameData" ? QString() : u'/' + object);
    // A tree id for the folder; otherwise the blob id of the file's bytes, taken from the same
    // files that were committed.
    const QString id = object == u"GameData" ? fixture.TreeId(commit, path) : fixture.BlobId(files.value(path));
    QVERIFY(DamageObject(fixture, id, Damage(damage)));
    // The id is known only now, so it is put into the expected message here.
    failure.replace("%1", id);

    const RepositoryGroup read = GitRepository::Open(root.filePath("repo.git")).ReadGroupFiles(commit, GameDataGroup);
    QCOMPARE(Bracketed(Described(read.Names, read.Files)), Bracketed(expected));
    QVERIFY2(read.Failure.startsWith(failure), qPrintable(read.Failure));
}

void TestGitRepository::damagedPackedFile()
{
    // A packed object is read without hashing it again: its compressed
    // bytes carry their own checksum, and damage there must still end the
    // reading. C.galaxy is made large enough to fill most of the pack, so
    // that its middle byte lies in that file's bytes.
    QByteArray large;
    // A fixed seed and a linear congruential step give the same hex digits on each run, which zlib
    // cannot shrink much.
    quint32 state = 12345;
    // Lines of 43 bytes (12 + 24 + 7) until the file passes 400000 bytes.
    while (large.size() < 400000) {
        large += "const int c_";
        for (int i = 0; i < 24; ++i) {
            state = state * 1103515245u + 12345u;
            // Bits 16 to 19 of the state pick one of the 16 hex digits.
            large += "0123456789abcdef"[(state >> 16) & 15];
        }
        large += " = 1;\r\n";
    }
    QTemporaryDir root;
    GitFixture fixture(root.filePath("repo.git"), true);
    const QString t = Mirror + "/TriggerLibs/GameData/";
    const QString commit = fixture.Commit(With(Build("B1"), {{t + "C.galaxy", large}}), FirstDay);
    QVERIFY2(!commit.isEmpty() && fixture.Pack(), qPrintable(fixture.Error()));
    const QStringList packs = QDir(fixture.GitDir() + "/objects/pack").entryList({"*.pack"}, QDir::Files);
    // A single pack is expected, so that its middle byte falls inside C.galaxy.
    QCOMPARE(packs.size(), 1);
    const QString pack = fixture.GitDir() + "/objects/pack/" + packs.first();
    QFile file(pack);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    QVERIFY(bytes.size() > 100000);
    // XOR with 0x5A changes four bits of the middle byte.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5A);
    QVERIFY(DamageObjectFile(pack, bytes));

    const RepositoryGroup read = GitRepository::Open(root.filePath("repo.git")).ReadGroupFiles(commit, GameDataGroup);
    // A and B, before C in the group, still read; C is unreadable.
    QCOMPARE(Bracketed(Described(read.Names, read.Files)),
             Bracketed({"GameData/A.galaxy=const int c_aB1 = 1;", "GameData/B.galaxy=const int c_bB1 = 2;",
                        "GameData/C.galaxy unreadable"}));
    QVERIFY2(read.Failure.startsWith(t + "C.galaxy: damaged ("), qPrintable(read.Failure));
}

void TestGitRepository::findVersion_data()
{
    // expected is the index into findVersion's list, or -1 when nothing is found.
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<int>("expected");

    QTest::newRow("a label") << "B2" << 1;
    // B1 is at indexes 0 and 2; the later one in the list, index 2, is given.
    QTest::newRow("a repeated label: the newest") << "B1" << 2;
    QTest::newRow("a whole commit id") << "abcd000000000000000000000000000000000000" << 0;
    // "ABCE" matches index 1's id in any case; four characters are enough.
    QTest::newRow("a commit id's start, any case") << "ABCE" << 1;
    // "abcd" starts the ids at indexes 0 and 2, so nothing is found.
    QTest::newRow("a start naming two") << "abcd" << -1;
    // Three characters are refused even though they start every id here.
    QTest::newRow("a start too short") << "abc" << -1;
    QTest::newRow("an unknown label") << "B9" << -1;
}

void TestGitRepository::findVersion()
{
    QFETCH(QString, wanted);
    QFETCH(int, expected);
    // The versions are written out here, so FindVersion runs without a repository.
    const std::vector<RepositoryVersion> versions{{"B1", "2020-01-01", "abcd000000000000000000000000000000000000"},
                                                  {"B2", "2020-01-02", "abce000000000000000000000000000000000000"},
                                                  {"B1", "2020-01-03", "abcd100000000000000000000000000000000000"}};
    const auto found = FindVersion(versions, wanted);
    QCOMPARE(found ? int(*found) : -1, expected);
}

QUILLMARK_TEST(TestGitRepository)
#include "tst_gitrepository.moc"
