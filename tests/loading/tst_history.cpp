// A data folder's git history as a source, on repositories written by the
// test: the versions a folder or bare repository holds and the chooser's
// order, why a history gives none, the version a label or commit id names,
// and a commit's groups loaded as the window and the tools load them.
#include "base/errors.h"
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "groupdata/triggertexts.h"
#include "loading/grouploading.h"
#include "loading/loadbudget.h"
#include "loading/source.h"
#include "loading/triggertexts.h"

#include "support/gitfixtures.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

// A reference to MirrorDataFolder, so it names the same string. It is the prefix every build's
// files go under unless Build is given another.
const QString &Mirror = MirrorDataFolder;

// 2020-01-01 12:00 UTC; commit i of a history is made i days later.
constexpr qint64 FirstDay = 1577880000;
// Seconds in a day. Commit timestamps are FirstDay + i * Day, so the fourth commit of a history (i
// = 3) is stamped FirstDay + 259200.
constexpr qint64 Day = 86400;

// One build in the mirror's layout under prefix, whose natives add
// CreateThings, with trigger strings giving it a hint that names the build.
GitFiles Build(const QString &label, const QString &prefix = Mirror)
{
    // Starts from the fixture's files for the label with an empty second argument; what those
    // files hold comes from MirrorBuild alone.
    GitFiles files = MirrorBuild(label, QString(), prefix);
    // Appending keeps the natives the build already declares, which is why loaded natives read
    // {"NB1", "CreateThings"} rather than CreateThings alone.
    files[prefix + QStringLiteral("/TriggerLibs/natives.galaxy")] += "native void CreateThings ();\r\n";
    // section(u'/', 0, -2) drops the prefix's last component, so the strings file sits beside the
    // data folder: "Mods/Core.SC2Mod/Base.SC2Data" gives
    // "Mods/Core.SC2Mod/enus.sc2data/LocalizedData/TriggerStrings.txt".
    const QString strings = prefix.section(u'/', 0, -2) + QStringLiteral("/enus.sc2data/LocalizedData/TriggerStrings.txt");
    // Assigning replaces any strings file MirrorBuild wrote. The hint ends with the label, so a
    // loaded hint such as "Hint of B1" shows whose strings were read.
    files[strings] = "FunctionDef/Name/lib_Ntve_00000001=Create Things\r\n"
                     "FunctionDef/Hint/lib_Ntve_00000001=Hint of " + label.toUtf8() + "\r\n";
    return files;
}

// The chooser's lines: the offered versions in its order, the default one
// marked with "*".
QStringList Chooser(const Source &source)
{
    // Lines are built in Versions order, whose last entry is the folder or HEAD, and are reversed
    // only when the source lists newest first.
    QStringList lines;
    for (qsizetype i = 0; i < source.Versions.size(); ++i) {
        const SourceVersion &version = source.Versions[i];
        // Versions that are not offered add no line, so a history that commits B1 twice still
        // shows a single B1 line. The star goes on the index an empty request resolves to.
        if (version.Offered)
            lines << ChooserText(version) + (i == FindVersion(source, QString()) ? QStringLiteral(" *") : QString());
    }
    if (ListsNewestFirst(source))
        std::reverse(lines.begin(), lines.end());
    return lines;
}

// The error a resolution or look-up gave, empty when it gave none.
template <typename Variant>
QString ErrorOf(const Variant &result)
{
    // get_if gives null when the variant holds the success alternative, so any success yields an
    // empty message.
    const SourceError *error = std::get_if<SourceError>(&result);
    return error ? error->Message : QString();
}

// The names of the group's functions and constants, in that order.
QStringList Names(const GFile &group)
{
    QStringList names;
    // LastFunction and LastConstant are inclusive last indices, hence the <= bounds.
    for (int k = 0; k <= group.LastFunction; ++k)
        names << group.Text(group.Functions[size_t(k)].Name);
    for (int k = 0; k <= group.LastConstant; ++k)
        names << group.Text(group.Constants[size_t(k)].Name);
    return names;
}

// The newest version of the bare mirror the fixture writes, after build
// B1 is committed to it; nothing when either fails.
std::optional<GroupSource> OneBuild(GitFixture &fixture)
{
    // An empty commit id means the fixture could not commit; callers then print fixture.Error().
    if (fixture.Commit(Build("B1"), FirstDay).isEmpty())
        return std::nullopt;
    // For a bare repository the last version is HEAD read from its commit, as resolve checks, so
    // this is the B1 commit's files.
    const auto resolved = ResolveSource(fixture.GitDir());
    if (!std::holds_alternative<Source>(resolved))
        return std::nullopt;
    return std::get<Source>(resolved).Versions.last().Files;
}

} // namespace

// Each test builds its repository inside a QTemporaryDir, which removes it when the slot returns,
// so no row sees another's files.
class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    // Each *_data slot fills the rows QTest runs the slot of the same name with, once per row.
    void resolve_data();
    void resolve();
    void bareRepositoryThatCannotServe_data();
    void bareRepositoryThatCannotServe();
    void findVersion_data();
    void findVersion();
    void loadCommit_data();
    void loadCommit();
    void loadDamagedCommit_data();
    void loadDamagedCommit();
    void loadWithCommitCache_data();
    void loadWithCommitCache();
    void readAheadLetGoEarly();
    void loadGroupsStoppedByALog();
    void readAheadWithinTheBudget();
};

void TestHistory::resolve_data()
{
    QTest::addColumn<QString>("setup");
    // SourceKind goes into the table as an int and is compared as an int after fetching.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("chooser");
    QTest::addColumn<QString>("note");

    // Converts the Latin-1 literals so every row is one line.
    const auto row = [](const char *name, const char *setup, SourceKind kind, const QStringList &chooser,
                        const char *note) {
        QTest::newRow(name) << QString::fromLatin1(setup) << int(kind) << chooser << QString::fromLatin1(note);
    };
    // B1, a commit that keeps B1, B2, B3: three versions.
    const QStringList history{"B3 *", "B2 (2020-01-03)", "B1 (2020-01-01)"};
    row("a clone: the folder as it stands first, HEAD's own build left out", "clone", SourceKind::DataFolder, history, "");
    // Disk holds B4 while HEAD holds B3, so B3 moves down to a dated commit line below the folder.
    row("a clone holding a build not committed yet", "newer on disk", SourceKind::DataFolder,
        {"B4 *", "B3 (2020-01-04)", "B2 (2020-01-03)", "B1 (2020-01-01)"}, "");
    // The build is committed under "Data/SC2/<Mirror>" but the folder passed is "clone/data/sc2",
    // so the folder must be matched to its tracked path regardless of letter case.
    row("a folder below the root, tracked in another letter case", "below", SourceKind::DataFolder, history, "");
    row("a bare repository: HEAD stands in for the folder", "bare", SourceKind::Repository, history, "");
    // In these rows only the folder itself is offered; the note is checked as a substring of
    // HistoryNote.
    row("a shallow clone", "shallow", SourceKind::DataFolder, {"B3 *"}, "is a shallow clone and holds no history");
    row("a repository libgit2 cannot read", "format", SourceKind::DataFolder, {"B3 *"},
        "Cannot read the git history of");
    row("HEAD without the files", "nofiles", SourceKind::DataFolder, {"B3 *"}, "holds no TriggerLibs folder");
    // Commit ids[1] (the second B1) is damaged, so the walk back keeps B2 but reaches neither B1
    // commit.
    row("a history cut short by a damaged commit", "damaged parent", SourceKind::DataFolder,
        {"B3 *", "B2 (2020-01-03)"}, "ends at commit");
    // The repository tracks only src/main.c while the folder passed is its data subfolder, so no
    // history and no note are expected, as with no repository at all.
    row("a data folder that an unrelated repository does not track", "untracked", SourceKind::DataFolder, {"B3 *"}, "");
    row("no repository", "plain", SourceKind::DataFolder, {"B3 *"}, "");
}

void TestHistory::resolve()
{
    QFETCH(QString, setup);
    QFETCH(int, kind);
    QFETCH(QStringList, chooser);
    QFETCH(QString, note);
    QTemporaryDir root;
    QString folder = root.filePath("clone");
    // By default the folder on disk holds B3, the same build as HEAD.
    GitFiles onDisk = Build("B3");
    if (setup == u"plain") {
        QVERIFY(QDir().mkpath(folder));
    } else {
        // Bare setups put the repository at mirror.git beside the clone folder; the others make a
        // working repository at the clone folder itself.
        GitFixture fixture(setup == u"bare" ? root.filePath("mirror.git") : folder, setup == u"bare");
        QStringList ids;
        if (setup == u"below") {
            // ids.size() is read before the new id is appended, so commit i is stamped i days
            // after FirstDay.
            for (const char *label : {"B1", "B1", "B2", "B3"})
                ids << fixture.Commit(Build(label, "Data/SC2/" + Mirror), FirstDay + ids.size() * Day);
            folder += "/data/sc2";
        } else if (setup == u"nofiles") {
            // One commit without TriggerLibs, so HEAD cannot give a version.
            ids << fixture.Commit({{"README.md", "game data soon\n"}}, FirstDay);
        } else if (setup == u"untracked") {
            ids << fixture.Commit({{"src/main.c", "int main() {}\n"}}, FirstDay);
            folder += "/data";
        } else {
            for (const char *label : {"B1", "B1", "B2", "B3"})
                ids << fixture.Commit(Build(label), FirstDay + ids.size() * Day);
        }
        // An empty id in the list means one of the commits failed.
        QVERIFY2(fixture.Ok() && !ids.contains(QString()), qPrintable(fixture.Error()));
        if (setup == u"shallow")
            QVERIFY(fixture.MakeShallow(ids.last()));
        // Overwriting config with an unknown repository format version makes the history
        // unreadable while the folder still resolves, giving the "Cannot read" note.
        if (setup == u"format")
            QVERIFY(WriteFileBytes(fixture.GitDir() + "/config", "[core]\n\trepositoryformatversion = 99\n"));
        if (setup == u"damaged parent")
            QVERIFY(DamageObjectFile(fixture.LooseObjectPath(ids[1]), "not an object"));
        // B4 is written to disk only and never committed.
        if (setup == u"newer on disk")
            onDisk = Build("B4");
        if (setup == u"bare")
            folder = fixture.GitDir();
    }
    // The working folder is written after the commits, so what it holds is onDisk. A bare setup
    // has no working folder to write.
    if (setup != u"bare")
        QVERIFY(WriteFiles(folder, onDisk));

    const auto resolved = ResolveSource(folder);
    // Resolution must succeed in every row; problems with the history show only as HistoryNote.
    QVERIFY2(std::holds_alternative<Source>(resolved), qPrintable(ErrorOf(resolved)));
    const Source &source = std::get<Source>(resolved);
    QCOMPARE(int(source.Kind), kind);
    QCOMPARE(Chooser(source), chooser);
    if (note.isEmpty())
        QCOMPARE(source.HistoryNote, QString());
    else
        QVERIFY2(source.HistoryNote.contains(note), qPrintable(source.HistoryNote));
    // The folder as it stands is read from disk; a bare repository's HEAD
    // and every version from history, from their commits.
    const SourceVersion &newest = source.Versions.last();
    // The last version is the folder read from disk, or for a bare repository HEAD's commit;
    // either way its Key is empty.
    QCOMPARE(newest.Files.Kind, setup == u"bare" ? GroupSource::From::Commit : GroupSource::From::DataFolder);
    QCOMPARE(newest.Key, QString());
    // Every earlier version comes from a commit and is keyed by that commit's id.
    for (qsizetype i = 0; i + 1 < source.Versions.size(); ++i) {
        QCOMPARE(source.Versions[i].Files.Kind, GroupSource::From::Commit);
        QCOMPARE(source.Versions[i].Key, source.Versions[i].Files.Commit);
    }
}

void TestHistory::bareRepositoryThatCannotServe_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    // With no folder to fall back on, these cases make resolving a bare repository fail with the
    // message given.
    QTest::newRow("shallow") << "shallow" << "is a shallow clone and holds no history";
    QTest::newRow("HEAD without the files") << "nofiles" << "holds no TriggerLibs folder";
    // The fixture only initialises the repository in this row and commits nothing.
    QTest::newRow("no commit yet") << "empty" << "has no commit yet";
}

void TestHistory::bareRepositoryThatCannotServe()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    QTemporaryDir root;
    GitFixture fixture(root.filePath("mirror.git"), true);
    if (setup == u"nofiles")
        QVERIFY(!fixture.Commit({{"README.md", "nothing\n"}}, FirstDay).isEmpty());
    if (setup == u"shallow") {
        // The B1 commit's id is not kept; the repository is cut shallow at the B2 commit.
        fixture.Commit(Build("B1"), FirstDay);
        QVERIFY(fixture.MakeShallow(fixture.Commit(Build("B2"), FirstDay + Day)));
    }
    const auto resolved = ResolveSource(fixture.GitDir());
    // The error must contain the row's message; a successful resolution gives an empty string and
    // fails the check.
    QVERIFY2(ErrorOf(resolved).contains(message), qPrintable(ErrorOf(resolved)));
}

void TestHistory::findVersion_data()
{
    // A bare repository of B1, B2, then B1 again with HEAD a commit after it
    // that keeps its label; commits are named by their place, 0 to 3.
    QTest::addColumn<QString>("wanted");
    // -1 means the row expects an error instead of a commit.
    QTest::addColumn<int>("commit");
    QTest::addColumn<QString>("error");

    QTest::newRow("nothing: HEAD") << "" << 3 << "";
    // Commits 0, 2 and 3 all carry the label B1; the newest, HEAD, wins.
    QTest::newRow("a label: its newest version") << "B1" << 3 << "";
    QTest::newRow("a label met once") << "B2" << 1 << "";
    QTest::newRow("a commit id") << "{0}" << 0 << "";
    QTest::newRow("the start of a commit id") << "{1:7}" << 1 << "";
    // Commit 2 is B1 without D.galaxy. HEAD keeps its label but not its tree, yet it is still
    // found by its id.
    QTest::newRow("the commit of a version HEAD keeps") << "{2}" << 2 << "";
    QTest::newRow("an unknown label") << "B9" << -1 << "no version \"B9\" in \"{repo}\"; it holds B1, B2";
    // A three-character start of an id names no version, while seven characters (row above) do.
    QTest::newRow("too short a start") << "{1:3}" << -1 << "no version";
}

void TestHistory::findVersion()
{
    QFETCH(QString, wanted);
    QFETCH(int, commit);
    QFETCH(QString, error);
    QTemporaryDir root;
    GitFixture fixture(root.filePath("mirror.git"), true);
    QStringList ids;
    // ids[0] to ids[2] are B1, B2 and B1, one day apart.
    for (const char *label : {"B1", "B2", "B1"})
        ids << fixture.Commit(Build(label), FirstDay + ids.size() * Day);
    // HEAD repeats B1 plus D.galaxy, so its tree differs from commit 2 while its label stays the
    // same.
    GitFiles kept = Build("B1");
    kept.insert(Mirror + "/TriggerLibs/GameData/D.galaxy", "const int c_d = 4;\r\n");
    ids << fixture.Commit(kept, FirstDay + 3 * Day);
    QVERIFY2(fixture.Ok(), qPrintable(fixture.Error()));
    // "{i}" becomes the whole id of commit i and "{i:n}" its first n characters. For example
    // "{1:7}" becomes the first seven characters of ids[1].
    for (int i = 0; i < ids.size(); ++i) {
        wanted.replace(QStringLiteral("{%1}").arg(i), ids[i]);
        for (const int length : {3, 7})
            wanted.replace(QStringLiteral("{%1:%2}").arg(i).arg(length), ids[i].left(length));
    }

    const auto resolved = ResolveSource(fixture.GitDir());
    QVERIFY(std::holds_alternative<Source>(resolved));
    const auto read = VersionToRead(std::get<Source>(resolved), wanted);
    if (commit < 0) {
        // The path of the repository is put in for {repo}; startsWith lets the message go on past
        // the part the row gives.
        const QString expected = QString(error).replace("{repo}", fixture.GitDir());
        QVERIFY2(ErrorOf(read).startsWith(expected), qPrintable(ErrorOf(read)));
        return;
    }
    QVERIFY2(std::holds_alternative<GroupSource>(read), qPrintable(ErrorOf(read)));
    QCOMPARE(std::get<GroupSource>(read).Kind, GroupSource::From::Commit);
    // indexOf turns the commit id read back into its place, 0 to 3.
    QCOMPARE(ids.indexOf(std::get<GroupSource>(read).Commit), commit);
}

void TestHistory::loadCommit_data()
{
    // A clone whose folder on disk holds B3 while B1 and B2 lie in its
    // history; group 0 or 2 of the version named, as names and the hint the
    // trigger strings of that version give CreateThings.
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("group");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QString>("hint");

    QTest::newRow("natives of B1, with B1's trigger texts")
        << "B1" << int(NativesGroup) << QStringList{"NB1", "CreateThings"} << QStringList{} << "Hint of B1";
    QTest::newRow("Game Data of B2 in mixed letter case")
        << "B2" << int(GameDataGroup) << QStringList{"c_aB2", "c_bB2", "c_cB2"} << QStringList{} << "";
    QTest::newRow("a file the commit lacks") << "B1" << int(GameDataGroup) << QStringList{"c_aB1", "c_cB1"}
                                             << QStringList{"GameData/B.galaxy"} << "";
    QTest::newRow("the folder as it stands") << "B3" << int(NativesGroup) << QStringList{"NB3", "CreateThings"}
                                             << QStringList{} << "Hint of B3 on disk";
}

void TestHistory::loadCommit()
{
    QFETCH(QString, version);
    QFETCH(int, group);
    QFETCH(QStringList, names);
    QFETCH(QStringList, missing);
    QFETCH(QString, hint);
    QTemporaryDir root;
    const QString folder = root.filePath("clone");
    GitFixture fixture(folder, false);
    GitFiles b1 = Build("B1");
    // B1's commit lacks B.galaxy, which the "a file the commit lacks" row expects in FilesMissing.
    b1.remove(Mirror + "/TriggerLibs/GameData/B.galaxy");
    // B2 lies under another data folder, with its strings beside it under
    // Mods/Core.SC2Mod/enus.sc2data.
    GitFiles b2 = Build("B2", "Mods/Core.SC2Mod/Base.SC2Data");
    // The includes name a.galaxy and B.GALAXY in another letter case than the files, yet the row
    // expects all three constants, so the names must match regardless of case.
    b2.insert("Mods/Core.SC2Mod/Base.SC2Data/TriggerLibs/GameData/GameDataAllNatives.galaxy",
              "include \"TriggerLibs/GameData/a.galaxy\"\r\ninclude \"TriggerLibs/GameData/B.GALAXY\"\r\n"
              "include \"TriggerLibs/GameData/C.galaxy\"\r\n");
    // All three commits share one timestamp; B3 becomes HEAD.
    for (const GitFiles &files : {b1, b2, Build("B3")})
        QVERIFY2(!fixture.Commit(files, FirstDay).isEmpty(), qPrintable(fixture.Error()));
    GitFiles onDisk = Build("B3");
    // The on-disk hint differs from the one committed with B3, so the "folder as it stands" row
    // shows the folder is read from disk, not from HEAD.
    onDisk["mods/core.sc2mod/enus.sc2data/LocalizedData/TriggerStrings.txt"] =
        "FunctionDef/Name/lib_Ntve_00000001=Create Things\r\nFunctionDef/Hint/lib_Ntve_00000001=Hint of B3 on disk\r\n";
    QVERIFY(WriteFiles(folder, onDisk));

    const auto resolved = ResolveSource(folder);
    QVERIFY(std::holds_alternative<Source>(resolved));
    const auto read = VersionToRead(std::get<Source>(resolved), version);
    QVERIFY(std::holds_alternative<GroupSource>(read));
    GFile loaded(GroupName(group));
    // The second LoadContext member is the folder logs go to, as loadGroupsStoppedByALog shows.
    const GroupLoadResult result = LoadGroup(loaded, group, std::get<GroupSource>(read), {{}, root.path()}, {});
    QVERIFY2(!result.Failure, qPrintable(result.Failure ? result.Failure->Line() : QString()));
    QCOMPARE(result.FilesMissing, missing);
    QCOMPARE(Names(loaded), names);
    QString shownHint;
    // The hint stays empty when the group has no CreateThings, which is what the Game Data rows
    // expect.
    for (int k = 0; k <= loaded.LastFunction; ++k) {
        if (loaded.Text(loaded.Functions[size_t(k)].Name) == u"CreateThings")
            shownHint = TriggerViewOf(loaded, loaded.Functions[size_t(k)]).Hint;
    }
    QCOMPARE(shownHint, hint);
}

void TestHistory::loadDamagedCommit_data()
{
    // Game Data of a bare repository's HEAD, whose A, B and C are read in
    // that order: what is damaged, and the failure's line.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("counts");

    // A is read before B, so its constant survives and one of three files is counted.
    QTest::newRow("a file's object: the files before it are kept")
        << "B.galaxy" << "B.galaxy: damaged (object {B} is damaged: " << QStringList{"c_aB1"} << "1 of 3";
    // An empty cause accepts any cause after the common start.
    QTest::newRow("the TriggerLibs folder's tree: nothing is read")
        << "TriggerLibs" << "" << QStringList{} << "0 of 18";
    // The repository is removed after it was resolved, so the load meets a path no longer holding
    // it.
    QTest::newRow("the repository gone since it was listed")
        << "repository" << "no git repository holds " << QStringList{} << "0 of 18";
}

void TestHistory::loadDamagedCommit()
{
    QFETCH(QString, damage);
    QFETCH(QString, cause);
    QFETCH(QStringList, names);
    QFETCH(QString, counts);
    QTemporaryDir root;
    GitFixture fixture(root.filePath("mirror.git"), true);
    const GitFiles files = Build("B1");
    const QString head = fixture.Commit(files, FirstDay);
    QVERIFY2(!head.isEmpty(), qPrintable(fixture.Error()));
    const auto resolved = ResolveSource(fixture.GitDir());
    QVERIFY(std::holds_alternative<Source>(resolved));
    // The source is taken before any damage, so the load works from a listing made while the
    // repository was whole.
    const GroupSource source = std::get<Source>(resolved).Versions.last().Files;

    // The blob id of B.galaxy's content fills the {B} placeholder of the expected cause.
    const QString blob = fixture.BlobId(files[Mirror + "/TriggerLibs/GameData/B.galaxy"]);
    if (damage == u"B.galaxy")
        QVERIFY(DamageObjectFile(fixture.LooseObjectPath(blob), "garbage"));
    if (damage == u"TriggerLibs")
        QVERIFY(DamageObjectFile(fixture.LooseObjectPath(fixture.TreeId(head, Mirror + "/TriggerLibs")), "garbage"));
    if (damage == u"repository")
        QVERIFY(QDir(fixture.GitDir()).removeRecursively());

    GFile loaded(GroupName(GameDataGroup));
    const GroupLoadResult result = LoadGroup(loaded, GameDataGroup, source, {{}, root.path()}, {});
    QVERIFY(result.Failure);
    const QString line = result.Failure->Line();
    // Every failure line starts with the git directory and the first twelve characters of HEAD's
    // id.
    const QString start = QStringLiteral("Reading \"%1@%2\" failed: ").arg(fixture.GitDir(), head.left(12));
    QVERIFY2(line.startsWith(start + QString(cause).replace("{B}", blob)), qPrintable(line));
    // Every failure line ends with how many files were read, such as "; 1 of 3 files were read.".
    QVERIFY2(line.endsWith(QStringLiteral("; %1 files were read.").arg(counts)), qPrintable(line));
    QCOMPARE(Names(loaded), names);
}

void TestHistory::loadWithCommitCache_data()
{
    // The file damaged, relative to the data folder; the read-ahead thread
    // takes files from the back of the list, so the last GameData file and
    // the strings file are its first.
    QTest::addColumn<QString>("damaged");
    QTest::newRow("nothing damaged") << QString();
    QTest::newRow("natives.galaxy damaged") << "TriggerLibs/natives.galaxy";
    QTest::newRow("the last GameData file damaged") << "TriggerLibs/GameData/C.galaxy";
    QTest::newRow("the first GameData file damaged") << "TriggerLibs/GameData/A.galaxy";
    // cleanPath folds the "..", so Mirror + "/../enus.sc2data/…" becomes the strings key Build
    // wrote beside the data folder.
    QTest::newRow("the trigger strings damaged") << "../enus.sc2data/LocalizedData/TriggerStrings.txt";
}

void TestHistory::loadWithCommitCache()
{
    // The three groups loaded through one opened commit, its files read
    // ahead on a second thread, one group at a time or as one load, give
    // what each gives loaded on its own: the same text, records, trigger
    // texts and failure; a damaged object ends its own group only.
    QFETCH(QString, damaged);
    QTemporaryDir root;
    GitFixture fixture(root.filePath("mirror.git"), true);
    const auto built = OneBuild(fixture);
    QVERIFY2(built, qPrintable(fixture.Error()));
    const GroupSource &source = *built;
    if (!damaged.isEmpty()) {
        const GitFiles files = Build("B1");
        const QString path = QDir::cleanPath(Mirror + u'/' + damaged);
        // Checks the cleaned path is a key of the build, so the damage hits a blob the commit
        // holds. OneBuild committed the same B1 content, so the blob ids agree.
        QVERIFY(files.contains(path));
        QVERIFY(DamageObjectFile(fixture.LooseObjectPath(fixture.BlobId(files[path])), "garbage"));
    }

    // Groups and their results, both indexed by group number.
    struct Loaded
    {
        std::vector<std::unique_ptr<GFile>> Groups;
        std::vector<GroupLoadResult> Results;
    };
    // Fresh groups for each way of loading. The unique_ptrs keep each GFile at one address while
    // raw pointers to them are handed to LoadGroups.
    const auto newGroups = [] {
        std::vector<std::unique_ptr<GFile>> groups;
        for (int n = 0; n < GroupCount; ++n)
            groups.push_back(std::make_unique<GFile>(GroupName(n)));
        return groups;
    };
    const QList<int> all{NativesGroup, TriggersGroup, GameDataGroup};

    // The reference: each group loaded on its own with a plain context and no caches.
    Loaded alone{newGroups(), {}};
    for (int n = 0; n < GroupCount; ++n)
        alone.Results.push_back(LoadGroup(*alone.Groups[size_t(n)], n, source, {{}, root.path()}, {}));

    Loaded oneByOne{newGroups(), {}};
    {
        // The two caches are shared by the three LoadGroup calls and destroyed at the end of this
        // block, before anything is compared.
        CommitCache commits;
        TriggerTextsCache texts;
        for (int n = 0; n < GroupCount; ++n) {
            oneByOne.Results.push_back(LoadGroup(*oneByOne.Groups[size_t(n)], n, source,
                                                 {{}, root.path(), nullptr, QString(), &texts, &commits}, {}));
        }
    }

    Loaded together{newGroups(), {}};
    {
        std::vector<GFile *> groups;
        for (const auto &group : together.Groups)
            groups.push_back(group.get());
        TriggerTextsCache texts;
        // Only a trigger-texts cache is passed here; LoadGroups itself reads the commit ahead.
        together.Results = LoadGroups(groups, all, source, {{}, root.path(), nullptr, QString(), &texts}, {});
    }

    // Both cached ways must match the reference group by group: failure line, missing files, text,
    // names and trigger bytes.
    for (const Loaded *loaded : {&oneByOne, &together}) {
        QCOMPARE(loaded->Results.size(), size_t(GroupCount));
        for (size_t n = 0; n < size_t(GroupCount); ++n) {
            const GFile &group = *loaded->Groups[n];
            const GFile &expected = *alone.Groups[n];
            const GroupLoadResult &result = loaded->Results[n];
            const GroupLoadResult &expectedResult = alone.Results[n];
            QVERIFY(group.Loaded);
            QCOMPARE(bool(result.Failure), bool(expectedResult.Failure));
            if (result.Failure)
                QCOMPARE(result.Failure->Line(), expectedResult.Failure->Line());
            QCOMPARE(result.FilesMissing, expectedResult.FilesMissing);
            QVERIFY(group.Lines == expected.Lines);
            QCOMPARE(Names(group), Names(expected));
            QCOMPARE(group.TriggerBytes, expected.TriggerBytes);
        }
    }
    // What the damage does to each group, loaded on its own.
    const bool nativesFail = damaged.endsWith(u"natives.galaxy");
    const bool gameDataFails = damaged.contains(u"GameData");
    QCOMPARE(bool(alone.Results[NativesGroup].Failure), nativesFail);
    QCOMPARE(bool(alone.Results[TriggersGroup].Failure), false);
    QCOMPARE(bool(alone.Results[GameDataGroup].Failure), gameDataFails);
    if (gameDataFails) {
        // The cause names the damaged file by its last path component, as in "C.galaxy: damaged
        // (".
        QVERIFY2(alone.Results[GameDataGroup].Failure->Cause.startsWith(damaged.section(u'/', -1) + QStringLiteral(": damaged (")),
                 qPrintable(alone.Results[GameDataGroup].Failure->Line()));
    }
    // A damaged strings file does not fail Natives, but like a failed Natives it leaves the group
    // no trigger texts.
    QCOMPARE(alone.Groups[NativesGroup]->TriggerBytes.isEmpty(), nativesFail || damaged.endsWith(u".txt"));
}

void TestHistory::readAheadLetGoEarly()
{
    // A load that reads one group while the others are read ahead, and then
    // lets the repository go, stops the second thread in time: nothing is
    // read after the files are gone (the sanitizer build would say so).
    QTemporaryDir root;
    GitFixture fixture(root.filePath("mirror.git"), true);
    const auto built = OneBuild(fixture);
    QVERIFY2(built, qPrintable(fixture.Error()));
    const GroupSource &source = *built;
    // The log folder is the temporary root, as in the other loads.
    const LoadContext plain{{}, root.path()};

    GFile alone(GroupName(NativesGroup));
    // Reference load without caches, compared with every round.
    LoadGroup(alone, NativesGroup, source, plain, {});
    // Twenty rounds give the read-ahead thread repeated chances to still be reading when the cache
    // is destroyed.
    for (int round = 0; round < 20; ++round) {
        GFile natives(GroupName(NativesGroup));
        {
            CommitCache commits;
            LoadContext context = plain;
            context.Commits = &commits;
            // Read-ahead is asked for all three groups, but only Natives is used, so the others
            // may still be pending when commits leaves the block.
            commits.FilesOf(source, context, {NativesGroup, TriggersGroup, GameDataGroup});
            LoadGroup(natives, NativesGroup, source, context, {});
        }
        // Each round must give the reference names and trigger bytes despite the early teardown.
        QCOMPARE(Names(natives), Names(alone));
        QCOMPARE(natives.TriggerBytes, alone.TriggerBytes);
    }
}

void TestHistory::loadGroupsStoppedByALog()
{
    // A log that cannot be created stops a load of three groups at its
    // group: the groups before it keep their records and trigger texts,
    // the rest are not loaded, and the error passes to the caller.
    QTemporaryDir root;
    GitFixture fixture(root.filePath("mirror.git"), true);
    const auto built = OneBuild(fixture);
    QVERIFY2(built, qPrintable(fixture.Error()));
    const GroupSource &source = *built;
    const QString logs = root.filePath("logs");
    // A directory named Triggers.log stands where the Triggers group's log file would go, so
    // creating that log fails.
    QVERIFY(QDir().mkpath(logs + "/Triggers.log"));

    GFile natives(GroupName(NativesGroup));
    GFile triggers(GroupName(TriggersGroup));
    GFile gameData(GroupName(GameDataGroup));
    QString message;
    // The log failure is thrown as a QuillmarkError rather than reported in a group's result.
    try {
        LoadGroups({&natives, &triggers, &gameData}, {NativesGroup, TriggersGroup, GameDataGroup}, source,
                   {{}, logs}, {});
    } catch (const QuillmarkError &error) {
        message = error.Message();
    }
    QVERIFY2(message.startsWith(QStringLiteral("Cannot create file")), qPrintable(message));
    QVERIFY(natives.Loaded);
    QCOMPARE(Names(natives), QStringList({"NB1", "CreateThings"}));
    QVERIFY(natives.TriggerBytes.contains("Hint of B1"));
    QVERIFY(!triggers.Loaded);
    QVERIFY(!gameData.Loaded);
}

void TestHistory::readAheadWithinTheBudget()
{
    // A budget that holds Natives and Triggers but not Game Data ends a
    // load that reads ahead where it ends one that does not.
    QTemporaryDir root;
    GitFixture fixture(root.filePath("mirror.git"), true);
    const auto built = OneBuild(fixture);
    QVERIFY2(built, qPrintable(fixture.Error()));
    const GroupSource &source = *built;
    const GitFiles files = Build("B1");
    // The budget is the two files' sizes plus one byte. With sizes of 100 and 40 bytes it would be
    // 141, used up once Game Data's files are read.
    const qint64 bytes = files[Mirror + "/TriggerLibs/natives.galaxy"].size()
                         + files[Mirror + "/TriggerLibs/NativeLib.galaxy"].size() + 1;

    // One budget spans the three LoadGroup calls, so what each group reads counts against the
    // next.
    LoadBudget serialBudget(LoadBudget::DefaultTimeLimitMs, bytes);
    std::vector<QString> serial;
    for (int n = 0; n < GroupCount; ++n) {
        GFile group(GroupName(n));
        const GroupLoadResult result = LoadGroup(group, n, source, {{}, root.path(), &serialBudget}, {});
        // Each group is reduced to its failure line, or to its names joined by spaces.
        serial.push_back(result.Failure ? result.Failure->Line() : Names(group).join(u' '));
    }

    // A fresh budget of the same size, so the read-ahead load starts from the same allowance.
    LoadBudget aheadBudget(LoadBudget::DefaultTimeLimitMs, bytes);
    GFile natives(GroupName(NativesGroup));
    GFile triggers(GroupName(TriggersGroup));
    GFile gameData(GroupName(GameDataGroup));
    const std::vector<GFile *> groups{&natives, &triggers, &gameData};
    const auto results = LoadGroups(groups, {NativesGroup, TriggersGroup, GameDataGroup}, source,
                                    {{}, root.path(), &aheadBudget}, {});
    std::vector<QString> ahead;
    for (size_t k = 0; k < groups.size(); ++k)
        ahead.push_back(results[k].Failure ? results[k].Failure->Line() : Names(*groups[k]).join(u' '));

    // Reading ahead must fail the same group with the same line, not spend the budget earlier or
    // later.
    QCOMPARE(ahead, serial);
    QVERIFY2(serial[GameDataGroup].contains(QStringLiteral("budget of %1 bytes was used up").arg(bytes)),
             qPrintable(serial[GameDataGroup]));
    QCOMPARE(serial[NativesGroup], QStringLiteral("NB1 CreateThings"));
}

QUILLMARK_TEST(TestHistory)
#include "tst_history.moc"
