// Loading one group record from a source: what the load reports about the
// files it did not read and the sources that failed, and where the parse
// log goes.
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "groupdata/triggertexts.h"
#include "loading/grouploading.h"
#include "loading/triggertexts.h"

#include "base/errors.h"
#include "support/mpqfixtures.h"
#include "support/oddfiles.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

const QString Reader = QStringLiteral(QUILLMARK_READER);
const QString FakeReader = QStringLiteral(QUILLMARK_FAKE_READER);

GroupSource ArchiveSource(const QString &path)
{
    return {GroupSource::From::Archive, path, DefaultTriggerLibsPath, {}};
}

// A loose file holding text, as the source of a group.
GroupSource LooseFile(const QString &path, const QByteArray &text)
{
    // The file is written before the source is built, so it exists when the load opens it; the
    // returned source names that same path as its one loose file, and it leaves the inner folder
    // and trigger-library path empty.
    WriteFileBytes(path, text);
    return {GroupSource::From::LooseFiles, path, {}, {path}};
}

} // namespace

class TestLoadGroup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls cleanup after each test function, so a fault set for one row of sourceFailures
    // is gone before the next function starts and cannot steer another test's reader.
    void cleanup() { qunsetenv("QUILLMARK_FAKE_READER_FAULT"); }

    // Each row gives a group number, the catalogue names to leave out of the archive, the names to
    // store with no bytes, and whether an archive is made.
    void reportsFilesMissing_data()
    {
        // The group, the catalogue names the archive lacks, the ones it holds
        // empty, and whether there is an archive at all.
        QTest::addColumn<int>("group");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QStringList>("empty");
        QTest::addColumn<bool>("archive");

        QTest::newRow("every file there") << 0 << QStringList{} << QStringList{} << true;
        // The names here are matched against GroupFiles(group) by exact string, backslashes
        // included; a name spelled another way would not be left out of the archive, and
        // FilesMissing would no longer equal this list.
        QTest::newRow("the one file of Triggers absent") << 1 << QStringList{"NativeLib.galaxy"} << QStringList{} << true;
        QTest::newRow("first and last of Game Data absent")
            << 2 << QStringList{"GameData\\Abil.galaxy", "GameData\\Water.galaxy"} << QStringList{} << true;
        // An empty entry still counts as present: Abil and Unit each get their marker line but no
        // constant, and only Loot appears in FilesMissing.
        QTest::newRow("empty files are read")
            << 2 << QStringList{"GameData\\Loot.galaxy"} << QStringList{"GameData\\Abil.galaxy", "GameData\\Unit.galaxy"} << true;
    }

    // A file the archive lacks is left out and named; the group is read
    // without it, and nothing failed.
    void reportsFilesMissing()
    {
        QFETCH(int, group);
        QFETCH(QStringList, absent);
        QFETCH(QStringList, empty);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // This entry keeps the archive from being empty when every file of the group is absent, as
        // in the row where group 1's only file is left out.
        QVector<MpqEntry> entries{{QStringLiteral("unrelated.txt"), "x", true}};
        QStringList expectedLines;
        // The expected lines follow GroupFiles order. Every file adds a marker made from the part
        // of its name after the last backslash, even when it is absent. For example,
        // "GameData\\Abil.galaxy" gives "//QMFILE:Abil.galaxy". A present, non-empty file then
        // adds its constant line without the CR LF it was stored with.
        for (const QString &name : GroupFiles(group)) {
            expectedLines << QStringLiteral("//QMFILE:") + name.section(u'\\', -1);
            if (absent.contains(name))
                continue;
            QByteArray text;
            if (!empty.contains(name)) {
                // The constant's name is the file name up to its first dot; for example,
                // "GameData\\Water.galaxy" gives "const int c_Water = 1;".
                const QString constant = QStringLiteral("const int c_%1 = 1;").arg(name.section(u'\\', -1).section(u'.', 0, 0));
                text = constant.toLatin1() + "\r\n";
                expectedLines << constant;
            }
            entries.append({GameInnerName(name), text, true});
        }
        const QString path = MakeArchive(dir.path(), entries);
        QVERIFY(!path.isEmpty());

        GFile record(GroupName(group));
        // The context holds the reader, the folder for the parse log and no budget. A missing file
        // does not end the load: FilesMissing lists the absent names in catalogue spelling and
        // order, and Failure stays empty.
        const GroupLoadResult result = LoadGroup(record, group, ArchiveSource(path), {Reader, dir.path(), nullptr}, {});
        QCOMPARE(result.FilesMissing, absent);
        QVERIFY(!result.Failure);
        QVERIFY(record.Loaded);
        QCOMPARE(record.Lines, expectedLines);
    }

    void sourceFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("text");

        // When nothing is delivered, the record still holds one marker line for each of the three
        // requested files, in request order.
        const QStringList markers = {"//QMFILE:natives.galaxy", "//QMFILE:NativeLib.galaxy", "//QMFILE:Abil.galaxy"};
        // With "crash-after:1" the fake reader delivers natives.galaxy and then dies. The record
        // keeps that file's marker and its line, and the other two files appear as bare markers.
        // The failure line counts 1 of 3.
        QTest::newRow("the reader crashes at the second file")
            << "crash-after:1" << "archive"
            << "Reading \"{archive}\" failed: the reader crashed (signal 11) at NativeLib.galaxy; 1 of 3 files were read."
            << QStringList{"//QMFILE:natives.galaxy", "native void A();", "//QMFILE:NativeLib.galaxy",
                           "//QMFILE:Abil.galaxy"};
        // "garbage-after:0" makes the very first output unreadable, so the failure points at the
        // first file and counts 0 of 3.
        QTest::newRow("the reader writes garbage first")
            << "garbage-after:0" << "archive"
            << "Reading \"{archive}\" failed: the reader wrote something unreadable at natives.galaxy; 0 of 3 files were read."
            << markers;
        // An empty fault leaves the fake reader unfaulted, so this failure comes only from the
        // path, which points at nothing.
        QTest::newRow("the archive is not there")
            << "" << "no archive" << "Reading \"{archive}\" failed: no such file; 0 of 3 files were read." << markers;
        // A plain text file given as the archive is rejected with its own cause, and nothing is
        // read from it.
        QTest::newRow("the archive is no archive")
            << "" << "text" << "Reading \"{archive}\" failed: not an MPQ archive; 0 of 3 files were read." << markers;
    }

    // A source that fails keeps what it delivered before, leaves the rest as
    // marker lines, and is named with its cause and the files read.
    void sourceFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, layout);
        QFETCH(QString, line);
        QFETCH(QStringList, text);

        QTemporaryDir dir;
        QString archive = MakeArchive(dir.path(), {{GameInnerName("natives.galaxy"), "native void A();\r\n"},
                                                   {GameInnerName("NativeLib.galaxy"), "void B() {}\r\n"},
                                                   {GameInnerName("GameData\\Abil.galaxy"), "const int c = 1;"}});
        QVERIFY(!archive.isEmpty());
        // The real archive was built first and still lies in the folder; this row only points the
        // load at a name beside it that was never created.
        if (layout == u"no archive")
            archive = dir.filePath(QStringLiteral("gone.SC2Archive"));
        if (layout == u"text") {
            archive = dir.filePath(QStringLiteral("text.SC2Archive"));
            QVERIFY(WriteFileBytes(archive, "native void A();\r\n"));
        }
        // The fault reaches the fake reader through the environment, so it has to be set before
        // LoadFiles starts the reader; an empty value means no fault.
        qputenv("QUILLMARK_FAKE_READER_FAULT", fault.toLatin1());

        GFile record(QStringLiteral("Three"));
        // LoadFiles takes the list of names directly instead of a group number, so the three files
        // and their order are fixed by this call.
        const GroupLoadResult result =
            LoadFiles(record, ArchiveSource(archive), {"natives.galaxy", "NativeLib.galaxy", "GameData\\Abil.galaxy"},
                      {FakeReader, dir.path(), nullptr}, {});
        QVERIFY(result.Failure);
        // The failure line quotes the archive path as it was given, so the placeholder is filled
        // with whichever path this row used.
        QCOMPARE(result.Failure->Line(), QString(line).replace("{archive}", archive));
        QCOMPARE(Bracketed(record.Lines.ToStringList()), Bracketed(text));
        // Loaded is still true after a failed source: the record keeps what was delivered and the
        // marker lines, instead of being left empty.
        QVERIFY(record.Loaded);
    }

    void dataFolderFailures_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<QString>("cause");

        // The two files hold 11 and 13 bytes, 24 in all, which is more than 12. The cause names
        // the file at which the budget ran out and counts what was read before it.
        QTest::newRow("the budget runs out at the second file")
            << "" << qint64(12) << "the load's budget of 12 bytes was used up at NativeLib.galaxy; 1 of 2";
#ifdef Q_OS_UNIX
        // A named pipe where a library file should be is expected to fail as "not a regular file"
        // and to name the pipe; it is not listed as missing.
        QTest::newRow("a pipe stands for a file")
            << "fifo" << LoadBudget::DefaultBytes << "NativeLib_h.galaxy: not a regular file; 1 of 2";
#endif
    }

    // A data folder's file that cannot be read is a failure, not a missing
    // file; so is a load past its budget.
    void dataFolderFailures()
    {
        QFETCH(QString, layout);
        QFETCH(qint64, budget);
        QFETCH(QString, cause);

        QTemporaryDir dir;
        const QString triggerLibs = dir.filePath(QStringLiteral("TriggerLibs"));
        QVERIFY(WriteFileBytes(triggerLibs + QStringLiteral("/NativeLib.galaxy"), "void B() {}\r\n"));
        if (layout == u"fifo") {
#ifdef Q_OS_UNIX
            // mkfifo returns 0 on success; 0600 lets only the owner read and write the pipe.
            QCOMPARE(::mkfifo(QFile::encodeName(triggerLibs + QStringLiteral("/NativeLib_h.galaxy")).constData(), 0600), 0);
#endif
        } else {
            QVERIFY(WriteFileBytes(triggerLibs + QStringLiteral("/NativeLib_h.galaxy"), "void B();\r\n"));
        }
        // The time limit stays at its default; only the byte budget changes from row to row, and
        // the load gets it through a pointer in the context.
        LoadBudget spend(LoadBudget::DefaultTimeLimitMs, budget);
        GFile record(GroupName(TriggersGroup));
        // A data-folder source names the root folder and, relative to it, the folder holding the
        // trigger libraries; its list of loose files is empty.
        const GroupSource source{GroupSource::From::DataFolder, dir.path(), QStringLiteral("TriggerLibs"), {}};
        const GroupLoadResult result = LoadGroup(record, TriggersGroup, source, {Reader, dir.path(), &spend}, {});
        QVERIFY(result.Failure);
        // The failure line quotes the data folder's root path, not the file, and the cause then
        // carries the file and the count of files read.
        QCOMPARE(result.Failure->Line(), QStringLiteral("Reading \"%1\" failed: %2 files were read.").arg(dir.path(), cause));
        // A file that exists but cannot be read, or that exceeds the budget, is never counted as
        // missing.
        QVERIFY(result.FilesMissing.isEmpty());
    }

    // Loose files: a missing one is named by its path; a folder given as one
    // fails as a source of its own.
    void looseFiles()
    {
        QTemporaryDir dir;
        const QString doors = dir.filePath(QStringLiteral("doors.galaxy"));
        QVERIFY(WriteFileBytes(doors, "const int c_doors = 2;\r\n"));
        const QString gone = dir.filePath(QStringLiteral("gone.galaxy"));
        GFile record(QStringLiteral("doors"));
        // The three paths cover a readable file, a path with nothing there and a folder. Only the
        // folder fails, so the count is 1 of 3: the missing file is counted in the total but not
        // as read.
        const GroupSource source{GroupSource::From::LooseFiles, doors, {}, {doors, gone, dir.path()}};
        const GroupLoadResult result = LoadFiles(record, source, {}, {Reader, dir.path(), nullptr}, {});
        QCOMPARE(result.FilesMissing, QStringList{gone});
        QVERIFY(result.Failure);
        QCOMPARE(result.Failure->Line(),
                 QStringLiteral("Reading \"%1\" failed: not a regular file; 1 of 3 files were read.").arg(dir.path()));
        // The constant of doors.galaxy sits at index 0, which shows the file that was read is
        // parsed even though the source as a whole failed.
        QCOMPARE(record.LastConstant, 0);
    }

    // The log goes into the folder given, in one piece, and nowhere else:
    // not into the current directory.
    void parseLogFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("cwd"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("logs"))));
        // With "cwd" as the current directory, a log written to a relative path would land there
        // and be caught by the empty-folder check at the end.
        ScopedCurrentDir cwd(dir.filePath(QStringLiteral("cwd")));
        const QString archive = MakeArchive(dir.path(), {{GameInnerName(QStringLiteral("NativeLib.galaxy")),
                                                           "void Run ()\r\n{\r\n}\r\nvoid Walk () {}\r\n"}});
        QVERIFY(!archive.isEmpty());

        GFile record(GroupName(TriggersGroup));
        LoadGroup(record, TriggersGroup, ArchiveSource(archive), {Reader, dir.filePath(QStringLiteral("logs")), nullptr}, {});
        // Run spans three lines and Walk fits on one; index 1 as the last function means both were
        // found.
        QCOMPARE(record.LastFunction, 1);
        // The log is named after the group and holds one CR LF line for each non-native function,
        // in file order.
        QCOMPARE(ReadFileBytes(dir.filePath(QStringLiteral("logs/Triggers.log"))),
                 QByteArray("adding non native Run\r\nadding non native Walk\r\n"));
        // NoDotAndDotDot drops "." and "..", so any file left in "cwd" would make this list
        // non-empty.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("cwd"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void archiveTriggerTexts();
    void manyIncludedFiles();
    void logReplacesAnOldFile();
    void logCannotBeCreated_data();
    void logCannotBeCreated();
    void logReplacesWhatStandsInItsPlace_data();
    void logReplacesWhatStandsInItsPlace();
};

// A game archive's trigger texts reach the records of both groups, the
// strings and the definitions read out of the archive by the reader; the
// locale's strings are taken, and an archive without them links nothing.
void TestLoadGroup::archiveTriggerTexts()
{
    // Natives and NativeLib.galaxy hold one function each. The definitions give 00000001 as a
    // native named UnitCreate and 00000002 as CreateUnits. Only enUS has strings for both IDs;
    // deDE names only 00000001.
    QTemporaryDir dir;
    const QByteArray definitions =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<TriggerData>\r\n    <Library Id=\"Ntve\">\r\n"
        "        <Element Type=\"FunctionDef\" Id=\"00000001\">\r\n"
        "            <FlagNative/>\r\n            <Identifier>UnitCreate</Identifier>\r\n        </Element>\r\n"
        "        <Element Type=\"FunctionDef\" Id=\"00000002\">\r\n"
        "            <Identifier>CreateUnits</Identifier>\r\n        </Element>\r\n"
        "    </Library>\r\n</TriggerData>\r\n";
    const QString archive = MakeArchive(
        dir.path(),
        {{GameInnerName("natives.galaxy"), "native unit UnitCreate (int count);\r\n"},
         {GameInnerName("NativeLib.galaxy"), "void libNtve_gf_CreateUnits () {\r\n}\r\n"},
         {GameInnerName("NativeLib.TriggerLib"), definitions},
         {QStringLiteral("Mods\\Core.SC2Mod\\enUS.SC2Data\\LocalizedData\\TriggerStrings.txt"),
          "FunctionDef/Name/lib_Ntve_00000001=Create Unit\r\nFunctionDef/Name/lib_Ntve_00000002=Create Units\r\n"},
         {QStringLiteral("Mods\\Core.SC2Mod\\deDE.SC2Data\\LocalizedData\\TriggerStrings.txt"),
          "FunctionDef/Name/lib_Ntve_00000001=Einheit erstellen\r\n"}});
    QVERIFY(!archive.isEmpty());

    // frFR has no strings file in the archive, so neither group gets a title. This is the "links
    // nothing" case.
    for (const QString &locale : {QStringLiteral("enUS"), QStringLiteral("deDE"), QStringLiteral("frFR")}) {
        // Each locale gets a fresh cache and budget, so no strings read for one locale carry over
        // to the next.
        TriggerTextsCache texts;
        LoadBudget budget;
        const LoadContext context{Reader, dir.path(), &budget, locale, &texts};
        GFile natives(GroupName(NativesGroup));
        GFile triggers(GroupName(TriggersGroup));
        // Both groups load from the same archive and context; the natives group gets its title
        // through the native definition, and the library function gets its title through
        // definition 00000002.
        LoadGroup(natives, NativesGroup, ArchiveSource(archive), context, {});
        LoadGroup(triggers, TriggersGroup, ArchiveSource(archive), context, {});
        // front() takes the first parsed function of each record: UnitCreate for the natives and
        // libNtve_gf_CreateUnits for the triggers.
        const QString native = TriggerViewOf(natives, natives.Functions.front()).Title;
        const QString library = TriggerViewOf(triggers, triggers.Functions.front()).Title;
        if (locale == u"enUS") {
            QCOMPARE(native, QStringLiteral("Create Unit"));
            QCOMPARE(library, QStringLiteral("Create Units"));
        } else if (locale == u"deDE") {
            QCOMPARE(native, QStringLiteral("Einheit erstellen"));
            QCOMPARE(library, QString());
        } else {
            QCOMPARE(native, QString());
            QCOMPARE(library, QString());
        }
    }
}

// An include list of 20,000 files: every one read, under its marker line, in
// the list's order (bench_datafolder's ManyIncludes times it).
void TestLoadGroup::manyIncludedFiles()
{
    QTemporaryDir dir;
    const QString gameData = dir.filePath("TriggerLibs/GameData");
    QVERIFY(QDir().mkpath(gameData));
    QByteArray list;
    // 20,000 files make the include list long enough to test reading every listed file at scale,
    // not just a few.
    constexpr int Files = 20000;
    for (int i = 0; i < Files; ++i) {
        const QByteArray name = "File" + QByteArray::number(i) + ".galaxy";
        // The include paths are relative to the data folder root and use forward slashes, in the
        // same order the files are numbered.
        list += "include \"TriggerLibs/GameData/" + name + "\"\r\n";
        QVERIFY(WriteFileBytes(gameData + u'/' + QString::fromLatin1(name),
                               "const int c_" + QByteArray::number(i) + " = " + QByteArray::number(i) + ";\r\n"));
    }
    QVERIFY(WriteFileBytes(gameData + "/GameDataAllNatives.galaxy", list));
    // natives.galaxy is written empty, so it has to exist but adds no lines.
    QVERIFY(WriteFileBytes(dir.filePath("TriggerLibs/natives.galaxy"), ""));

    GFile group(GroupName(GameDataGroup));
    const GroupSource source{GroupSource::From::DataFolder, dir.path(), QStringLiteral("TriggerLibs"), {}};
    const GroupLoadResult result = LoadGroup(group, GameDataGroup, source, {Reader, dir.path(), nullptr}, {});
    QVERIFY(!result.Failure);
    QVERIFY(result.FilesMissing.isEmpty());
    // Exactly two lines per included file, a marker and a constant, means neither the include list
    // nor natives.galaxy adds lines of its own.
    QCOMPARE(group.Lines.size(), 2 * Files);
    QCOMPARE(group.LastConstant, Files - 1);
    QCOMPARE(group.Lines.at(2 * 12345), QStringLiteral("//QMFILE:File12345.galaxy"));
    QCOMPARE(group.Lines.at(2 * 12345 + 1), QStringLiteral("const int c_12345 = 12345;"));
    // The last constant comes from the last file listed. Its name is read back through Text, which
    // shows the constants are stored in list order.
    QCOMPARE(group.Text(group.Constants[Files - 1].Name), QStringLiteral("c_19999"));
}

void TestLoadGroup::logReplacesAnOldFile()
{
    QTemporaryDir dir;
    // The old log is 4096 bytes, much longer than the new content, so a log that was appended to
    // or overwritten without truncation would keep trailing 'x' bytes.
    QVERIFY(WriteFileBytes(dir.filePath("Triggers.log"), QByteArray(4096, 'x')));
    GFile group(QStringLiteral("Triggers"));
    LoadFiles(group, LooseFile(dir.filePath("a.galaxy"), "void A();\r\n"), {}, {Reader, dir.path(), nullptr}, {});
    QCOMPARE(ReadFileBytes(dir.filePath("Triggers.log")), QByteArray("adding non native A\r\n"));

    GFile empty(QStringLiteral("Game Data"));
    // A source with no functions still creates its log, named after the group with the space kept,
    // and leaves it empty.
    LoadFiles(empty, LooseFile(dir.filePath("b.galaxy"), ""), {}, {Reader, dir.path(), nullptr}, {});
    QVERIFY(QFileInfo::exists(dir.filePath("Game Data.log")));
    QCOMPARE(ReadFileBytes(dir.filePath("Game Data.log")), QByteArray());
}

void TestLoadGroup::logCannotBeCreated_data()
{
    QTest::addColumn<bool>("readOnlyDirectory");
    // One row blocks the log's path with a folder of the same name; the other removes write
    // permission from the log folder.
    QTest::newRow("a folder stands at the log's path") << false;
    QTest::newRow("read-only log folder") << true;
}

// A log that cannot be created stops the load before anything is read:
// the group stays unloaded, without records or progress lines.
void TestLoadGroup::logCannotBeCreated()
{
    QFETCH(bool, readOnlyDirectory);
    // geteuid() is 0 for root, and root ignores the permission bits, so the read-only row would
    // not fail there.
    if (readOnlyDirectory && geteuid() == 0)
        QSKIP("running as root: a read-only directory does not stop the write");

    QTemporaryDir dir;
    const QString logs = dir.filePath("logs");
    QVERIFY(QDir().mkpath(logs));
    const GroupSource source = LooseFile(dir.filePath("n.galaxy"), "native void F();\r\nconst int c = 1;\r\n");
    // The source file was already written into dir, outside "logs", so making "logs" read-only
    // affects only where the log goes.
    if (readOnlyDirectory)
        QVERIFY(QFile::setPermissions(logs, QFile::ReadOwner | QFile::ExeOwner));
    else
        QVERIFY(QDir(logs).mkdir("Natives.log"));

    GFile group(QStringLiteral("Natives"));
    QStringList progress;
    QString message;
    try {
        // The progress callback collects each line it is given, so the check below can show that
        // no progress was reported before the error.
        LoadFiles(group, source, {}, {Reader, logs, nullptr}, [&progress](const QString &line) { progress << line; });
    } catch (const QuillmarkError &error) {
        message = error.Message();
    }
    // Write permission is restored so QTemporaryDir can delete the folder; this happens before the
    // checks because a failing QVERIFY returns early.
    if (readOnlyDirectory)
        QFile::setPermissions(logs, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The message gives the log path with native separators and is followed by the system's cause,
    // which is why it must be longer than the prefix.
    const QString prefix = QStringLiteral("Cannot create file \"%1\". ").arg(QDir::toNativeSeparators(logs + "/Natives.log"));
    QVERIFY2(message.startsWith(prefix), qPrintable("message: " + message));
    QVERIFY2(message.size() > prefix.size(), "the system's cause is missing");
    QCOMPARE(progress, QStringList());
    QVERIFY(!group.Loaded);
    // -1 in both counters and an empty function list show the error came before any file was
    // parsed.
    QCOMPARE(group.LastFunction, -1);
    QCOMPARE(group.LastConstant, -1);
    QVERIFY(group.Functions.empty());
}

// A link or FIFO planted where the log goes: the log is written in its place
// (the link itself replaced, its target untouched), and nothing blocks.
void TestLoadGroup::logReplacesWhatStandsInItsPlace_data()
{
    QTest::addColumn<QString>("layout");
    // Each row leaves a different entry at the log's path: a link to the user's file, a link to a
    // missing target, or a named pipe.
    QTest::newRow("link to a file of the user") << "link";
    QTest::newRow("link to nothing") << "dangling";
    QTest::newRow("FIFO") << "fifo";
}

void TestLoadGroup::logReplacesWhatStandsInItsPlace()
{
    QFETCH(QString, layout);
    QTemporaryDir dir;
    const QString log = dir.filePath("Natives.log");
    const QString mine = dir.filePath("mine.txt");
    QVERIFY(WriteFileBytes(mine, "the user's own text"));
    bool made = false;
    if (layout == u"link")
        made = MakeSymlink(mine, log);
    else if (layout == u"dangling")
        made = MakeSymlink(dir.filePath("nowhere"), log);
    else
        made = MakeFifo(log);
    // Some file systems cannot hold a link or a pipe; such rows are skipped instead of failing.
    if (!made)
        QSKIP("this file system cannot hold that entry");

    const GroupSource source = LooseFile(dir.filePath("n.galaxy"), "void A() {\r\n}\r\n");
    GFile group(QStringLiteral("Natives"));
    QString message;
    // On POSIX, opening a FIFO for writing blocks until a reader appears, so the load runs under a
    // 10,000 ms limit, and any thrown error is captured instead of ending the test.
    const bool finished = FinishesWithin(10000, log, [&] {
        try {
            LoadFiles(group, source, {}, {Reader, dir.path(), nullptr}, {});
        } catch (const QuillmarkError &error) {
            message = error.Message();
        }
    });
    QVERIFY2(finished, "creating the log blocked");
    QCOMPARE(message, QString());
    // The link itself must be gone, replaced by a regular log file, and not followed to its
    // target.
    QVERIFY(!QFileInfo(log).isSymLink());
    QCOMPARE(ReadFileBytes(log), QByteArray("adding non native A\r\n"));
    // The user's file keeps its bytes, and the dangling link's target is never created, so nothing
    // was written through either link.
    QCOMPARE(ReadFileBytes(mine), QByteArray("the user's own text"));
    QVERIFY(!QFileInfo::exists(dir.filePath("nowhere")));
}

QUILLMARK_TEST(TestLoadGroup)
#include "tst_loadgroup.moc"
