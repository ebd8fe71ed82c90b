/*
 * Qt Test cases for finding and reading a data folder and for telling source folders apart. Each
 * test function builds a fresh tree in a QTemporaryDir with MakeTree from its row's entries, calls
 * one function of the folder code and compares the result with the row. FindTriggerLibs and
 * FindDataFolder are checked for where the TriggerLibs folder is and which build label it gets,
 * and DataFolderGroupFiles for the names each group reads. LoadGroup and LoadFiles are checked for
 * the lines they load, and IsCascInstall and ClassifySourceFolder for game installs. Paths in rows
 * use '/' and are relative to the temporary root.
 */
#include "gamefolder/datafolder.h"
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "loading/grouploading.h"

#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Builds a small tree under root. Each entry is "path" (an empty file),
// "path/" (a folder) or "path|text" (a file holding text, "\n" written as a
// line break and "\0" as a NUL).
void MakeTree(const QString &root, const QStringList &entries)
{
    // An entry ending in '/' is made with mkpath, parents included; a failing QVERIFY returns from
    // MakeTree only, and the test is marked failed all the same.
    for (const QString &entry : entries) {
        if (entry.endsWith(u'/')) {
            QVERIFY(QDir(root).mkpath(entry));
            continue;
        }
        const QString path = entry.section(u'|', 0, 0);
        // A section from field 1 to the end keeps any later '|' in the text; an entry without '|'
        // gives empty text and so an empty file.
        QString text = entry.section(u'|', 1);
        // A written \n becomes CR LF, so loading is tested against both line-end characters.
        text.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
        // Latin-1 keeps each character up to U+00FF as one byte, so U+00E9 becomes E9; this is how
        // rows write Windows-1252 bytes. The \0 sequence is replaced only afterwards, as bytes,
        // because the row writes it as two characters.
        QByteArray bytes = text.toLatin1();
        bytes.replace("\\0", QByteArray(1, '\0'));
        QVERIFY2(WriteFileBytes(QDir(root).filePath(path), bytes), qPrintable(path));
    }
}

// path relative to root, "/"-separated, "." for root itself; "" for nothing.
QString Relative(const QString &root, const std::optional<QString> &path)
{
    // An absent result maps to the empty string that rows use for "not found".
    if (!path)
        return {};
    // The root itself comes out as "."; backslashes become '/' so the expected paths hold on
    // Windows too.
    return QDir(root).relativeFilePath(*path).replace(u'\\', u'/');
}

// The lower-case mirror layout's prefix, ending in '/', shared by rows of several tests.
const QString Mirror = QStringLiteral("mods/core.sc2mod/base.sc2data/TriggerLibs/");

} // namespace

// Each test slot is paired with a _data slot, and Qt Test runs the test once per row of that slot.
class TestDataFolder : public QObject
{
    Q_OBJECT

private slots:
    void triggerLibsFolder_data();
    void triggerLibsFolder();
    void buildLabel_data();
    void buildLabel();
    void groupFiles_data();
    void groupFiles();
    void groupText_data();
    void groupText();
    void pipesAndFoldersAreNotRead();
    void cascInstall_data();
    void cascInstall();
    void classify_data();
    void classify();
};

void TestDataFolder::triggerLibsFolder_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("expected");

    QTest::newRow("mirror layout, lower case") << QStringList{Mirror + "natives.galaxy"}
                                               << "mods/core.sc2mod/base.sc2data/TriggerLibs";
    QTest::newRow("mirror layout, old mixed case")
        << QStringList{"Mods/Core.SC2Mod/Base.SC2Data/triggerlibs/NativeLib.galaxy"}
        << "Mods/Core.SC2Mod/Base.SC2Data/triggerlibs";
    QTest::newRow("base.sc2data layout, file names in capitals")
        << QStringList{"Base.SC2Data/TriggerLibs/NATIVES.GALAXY"} << "Base.SC2Data/TriggerLibs";
    QTest::newRow("TriggerLibs layout") << QStringList{"TriggerLibs/nativelib.galaxy"} << "TriggerLibs";
    QTest::newRow("the folder itself") << QStringList{"natives.galaxy"} << ".";
    QTest::newRow("earlier candidate wins")
        << QStringList{"TriggerLibs/natives.galaxy", "base.sc2data/TriggerLibs/natives.galaxy", "natives.galaxy"}
        << "base.sc2data/TriggerLibs";
    QTest::newRow("candidate without declarations is passed over")
        << QStringList{Mirror + "GameData/Abil.galaxy", "TriggerLibs/natives.galaxy"} << "TriggerLibs";
    QTest::newRow("a folder named natives.galaxy does not count")
        << QStringList{"TriggerLibs/natives.galaxy/", "TriggerLibs/NativeLib_h.galaxy"} << "";
    QTest::newRow("only other files") << QStringList{"readme.txt", "GameData/Abil.galaxy"} << "";
    // A game install is not a data folder, even with its SC2Data and Versions folders.
    QTest::newRow("game folder") << QStringList{"StarCraft II.exe", "SC2Data/", "Versions/Base1/"} << "";
}

void TestDataFolder::triggerLibsFolder()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, expected);
    QTemporaryDir root;
    MakeTree(root.path(), tree);
    // FindDataFolder must agree with FindTriggerLibs on whether anything was found.
    QCOMPARE(Relative(root.path(), FindTriggerLibs(root.path())), expected);
    QCOMPARE(FindDataFolder(root.path()).has_value(), !expected.isEmpty());
}

// The label is the first line of BuildId.txt, in any case, in the folder holding TriggerLibs. It
// falls back to that folder's name when the file is missing or empty, and a BuildId.txt elsewhere
// is ignored.
void TestDataFolder::buildLabel_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("expected");

    QTest::newRow("first line of BuildId.txt")
        << QStringList{Mirror + "natives.galaxy", "mods/core.sc2mod/base.sc2data/BuildId.txt|B93333\\nsecond"}
        << "B93333";
    QTest::newRow("BuildId.txt in lower case, no line end")
        << QStringList{"base.sc2data/TriggerLibs/natives.galaxy", "base.sc2data/buildid.txt|B65895"} << "B65895";
    QTest::newRow("no BuildId.txt: the folder's name")
        << QStringList{Mirror + "natives.galaxy"} << "base.sc2data";
    QTest::newRow("empty BuildId.txt: the folder's name")
        << QStringList{"Extracted/TriggerLibs/natives.galaxy", "Extracted/BuildId.txt|"} << "Extracted";
    QTest::newRow("BuildId.txt beside another folder is not read")
        << QStringList{"Extracted/TriggerLibs/natives.galaxy", "Extracted/TriggerLibs/BuildId.txt|B1"}
        << "Extracted";
}

void TestDataFolder::buildLabel()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, expected);
    QTemporaryDir root;
    MakeTree(root.path(), tree);
    QString folder = root.path();
    // Rows whose tree sits under Extracted point at that folder, so its name can serve as the
    // label; the other rows search from the root.
    if (tree.first().startsWith(u"Extracted"))
        folder = QDir(root.path()).filePath(QStringLiteral("Extracted"));
    const auto found = FindDataFolder(folder);
    QVERIFY(found);
    QCOMPARE(found->BuildLabel, expected);
    // Folder is the path searched from, not the folder holding TriggerLibs: in the mirror row the
    // label is base.sc2data while Folder stays the root.
    QCOMPARE(found->Folder, folder);
}

void TestDataFolder::groupFiles_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<int>("group");
    QTest::addColumn<QStringList>("expected");

    // GroupFiles gives backslash-separated names; turned to '/' they match what
    // DataFolderGroupFiles returns when it falls back to the catalogue.
    const QStringList catalogue = [] {
        QStringList names;
        for (QString name : GroupFiles(GameDataGroup))
            names << name.replace(u'\\', u'/');
        return names;
    }();
    QVERIFY(catalogue.size() == 18);

    QTest::newRow("natives") << QStringList{"natives.galaxy"} << int(NativesGroup)
                             << QStringList{"natives.galaxy"};
    QTest::newRow("natives named even when missing") << QStringList{"NativeLib.galaxy"} << int(NativesGroup)
                                                     << QStringList{"natives.galaxy"};
    QTest::newRow("triggers: header first") << QStringList{"NativeLib.galaxy", "NativeLib_h.galaxy"}
                                            << int(TriggersGroup)
                                            << QStringList{"NativeLib_h.galaxy", "NativeLib.galaxy"};
    QTest::newRow("triggers: header in lower case") << QStringList{"nativelib.galaxy", "nativelib_h.galaxy"}
                                                    << int(TriggersGroup)
                                                    << QStringList{"NativeLib_h.galaxy", "NativeLib.galaxy"};
    QTest::newRow("triggers: no header") << QStringList{"NativeLib.galaxy"} << int(TriggersGroup)
                                         << QStringList{"NativeLib.galaxy"};
    QTest::newRow("game data: the include list, in its order")
        << QStringList{"natives.galaxy",
                       "GameData/GameDataAllNatives.galaxy|//include \"TriggerLibs/GameData/Old.galaxy\"\\n"
                       "include \"TriggerLibs/GameData/Unit.galaxy\"\\n"
                       "include \"TriggerLibs/natives\"\\n"
                       "  include \"triggerlibs/gamedata/Abil.galaxy\" // trailing\\n"
                       "include \"TriggerLibs/GameData/CUnit.galaxy\""}
        << int(GameDataGroup)
        << QStringList{"GameData/Unit.galaxy", "GameData/Abil.galaxy", "GameData/CUnit.galaxy"};
    QTest::newRow("game data: list found ignoring case")
        << QStringList{"natives.galaxy", "gamedata/gamedataallnatives.galaxy|include \"TriggerLibs/GameData/Sound.galaxy\""}
        << int(GameDataGroup) << QStringList{"GameData/Sound.galaxy"};
    // Without a list that is a readable file, the whole catalogue is returned, names absent from
    // disk included.
    QTest::newRow("game data: no include list, the catalogue")
        << QStringList{"natives.galaxy", "GameData/Abil.galaxy"} << int(GameDataGroup) << catalogue;
    QTest::newRow("game data: include list is a folder, the catalogue")
        << QStringList{"natives.galaxy", "GameData/GameDataAllNatives.galaxy/"} << int(GameDataGroup) << catalogue;
}

void TestDataFolder::groupFiles()
{
    QFETCH(QStringList, tree);
    QFETCH(int, group);
    QFETCH(QStringList, expected);
    QTemporaryDir root;
    MakeTree(root.path(), tree);
    QCOMPARE(DataFolderGroupFiles(root.path(), group), expected);
}

void TestDataFolder::groupText_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<int>("group");
    QTest::addColumn<QStringList>("expected");

    // Each file adds a //QMFILE: marker line with its name before its own lines, and the CR LF
    // ends are split away.
    QTest::newRow("triggers: header, then library")
        << QStringList{"NativeLib_h.galaxy|void F();\\nconst int c_h = 1;", "NativeLib.galaxy|void F() {\\n}"}
        << int(TriggersGroup)
        << QStringList{"//QMFILE:NativeLib_h.galaxy", "void F();", "const int c_h = 1;",
                       "//QMFILE:NativeLib.galaxy", "void F() {", "}"};
    // A header absent from the triggers list gets no marker, while natives.galaxy, always listed,
    // gets its marker even when missing.
    QTest::newRow("triggers: missing header leaves no trace")
        << QStringList{"NativeLib.galaxy|void F();"} << int(TriggersGroup)
        << QStringList{"//QMFILE:NativeLib.galaxy", "void F();"};
    QTest::newRow("natives missing: marker line only")
        << QStringList{"NativeLib.galaxy|void F();"} << int(NativesGroup)
        << QStringList{"//QMFILE:natives.galaxy"};
    // 0x80 in Windows-1252 is the euro sign, U+20AC; the NUL ends the text, so "hidden" and the
    // line after it are dropped.
    QTest::newRow("Windows-1252, a NUL ends the text")
        // The file's bytes are the Latin-1 codes of the row's text: E9 and 80.
        << QStringList{QString::fromUtf8("natives.galaxy|const string c_s = \"caf\u00e9 \u0080\";\\0hidden\\nmore")}
        << int(NativesGroup)
        << QStringList{"//QMFILE:natives.galaxy", QString::fromUtf8("const string c_s = \"caf\u00e9 \u20ac\";")};
    // Markers carry the listed name without GameData/, even for a missing file or one whose case
    // on disk differs; a file on disk but not in the list is not read.
    QTest::newRow("game data: listed file missing, others in list order, case ignored")
        << QStringList{"natives.galaxy",
                       "GameData/GameDataAllNatives.galaxy|include \"TriggerLibs/GameData/Unit.galaxy\"\\n"
                       "include \"TriggerLibs/GameData/Gone.galaxy\"\\n"
                       "include \"TriggerLibs/GameData/Abil.galaxy\"",
                       "GameData/unit.GALAXY|const int c_u = 1;", "GameData/Abil.galaxy|const int c_a = 2;",
                       "GameData/Extra.galaxy|const int c_x = 3;"}
        << int(GameDataGroup)
        << QStringList{"//QMFILE:Unit.galaxy", "const int c_u = 1;", "//QMFILE:Gone.galaxy",
                       "//QMFILE:Abil.galaxy", "const int c_a = 2;"};
    QTest::newRow("game data: of two names differing in case, the exact one")
        << QStringList{"natives.galaxy", "GameData/GameDataAllNatives.galaxy|include \"TriggerLibs/GameData/abil.galaxy\"",
                       "GameData/Abil.galaxy|const int c_upper = 1;", "GameData/abil.galaxy|const int c_lower = 2;"}
        << int(GameDataGroup) << QStringList{"//QMFILE:abil.galaxy", "const int c_lower = 2;"};
}

void TestDataFolder::groupText()
{
    QFETCH(QStringList, tree);
    QFETCH(int, group);
    QFETCH(QStringList, expected);
    QTemporaryDir root;
    MakeTree(root.path(), tree);
    GFile loaded(GroupName(group));
    const GroupSource source{GroupSource::From::DataFolder, root.path(), QString(), {}};
    LoadGroup(loaded, group, source, {QString(), root.path(), nullptr}, {});
    // Only the lines LoadGroup put into loaded are compared; its returned result is not checked
    // here.
    QCOMPARE(Bracketed(loaded.Lines.ToStringList()), Bracketed(expected));
}

// A folder and a pipe stand where files are named. The folder counts as missing, like an absent
// file, while the pipe is reported as a failure instead of being read. Every name, read or not,
// still gets its marker line.
void TestDataFolder::pipesAndFoldersAreNotRead()
{
    QTemporaryDir root;
    MakeTree(root.path(), {"NativeLib.galaxy|void F();", "natives.galaxy/"});
#ifdef Q_OS_UNIX
    // Nobody ever writes to this pipe: a reader that opens it plainly waits forever.
    QCOMPARE(::mkfifo(QFile::encodeName(QDir(root.path()).filePath("NativeLib_h.galaxy")).constData(), 0600), 0);
#endif
    GFile loaded(QStringLiteral("Four"));
    const GroupSource source{GroupSource::From::DataFolder, root.path(), QString(), {}};
    const GroupLoadResult result =
        LoadFiles(loaded, source, {"natives.galaxy", "NativeLib_h.galaxy", "NativeLib.galaxy", "GameData/Abil.galaxy"},
                  {QString(), root.path(), nullptr}, {});
    QCOMPARE(result.FilesMissing, (QStringList{"natives.galaxy", "GameData/Abil.galaxy"}));
#ifdef Q_OS_UNIX
    QVERIFY(result.Failure);
    QCOMPARE(result.Failure->Cause, QStringLiteral("NativeLib_h.galaxy: not a regular file"));
#endif
    QCOMPARE(Bracketed(loaded.Lines.ToStringList()),
             Bracketed({"//QMFILE:natives.galaxy", "//QMFILE:NativeLib_h.galaxy", "//QMFILE:NativeLib.galaxy",
                        "void F();", "//QMFILE:Abil.galaxy"}));
}

// Rows expect true only when SC2Data is a folder and the given version's folder holds no
// patch.SC2Archive. An empty version with no Versions folder counts, and an archive under another
// version does not matter.
void TestDataFolder::cascInstall_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("expected");

    QTest::newRow("CASC install: SC2Data, version without archive")
        << QStringList{"StarCraft II.exe", "SC2Data/", "Versions/Base93333/SC2.exe"} << "Base93333" << true;
    QTest::newRow("CASC install without versions")
        << QStringList{"StarCraft II.exe", "SC2Data/"} << "" << true;
    QTest::newRow("archive present")
        << QStringList{"StarCraft II.exe", "SC2Data/", "Versions/Base1/patch.SC2Archive"} << "Base1" << false;
    QTest::newRow("no SC2Data") << QStringList{"StarCraft II.exe", "Versions/Base1/"} << "Base1" << false;
    QTest::newRow("SC2Data is a file") << QStringList{"StarCraft II.exe", "SC2Data"} << "" << false;
    QTest::newRow("another version holds the archive")
        << QStringList{"SC2Data/", "Versions/Base1/patch.SC2Archive", "Versions/Base2/"} << "Base2" << true;
}

void TestDataFolder::cascInstall()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, version);
    QFETCH(bool, expected);
    QTemporaryDir root;
    MakeTree(root.path(), tree);
    QCOMPARE(IsCascInstall(root.path() + u'/', version), expected);
}

void TestDataFolder::classify_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("expected");

    QTest::newRow("game folder") << QStringList{"StarCraft II.exe", "SC2Data/"} << ""
                                 << int(SourceFolderKind::GameFolder);
    QTest::newRow("data folder") << QStringList{Mirror + "natives.galaxy"} << ""
                                 << int(SourceFolderKind::DataFolder);
    QTest::newRow("neither") << QStringList{"notes.txt"} << "" << int(SourceFolderKind::Neither);
    QTest::newRow("missing path") << QStringList{} << "missing" << int(SourceFolderKind::Neither);
    QTest::newRow("a file") << QStringList{"natives.galaxy"} << "natives.galaxy" << int(SourceFolderKind::Neither);
}

void TestDataFolder::classify()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, path);
    QFETCH(int, expected);
    QTemporaryDir root;
    MakeTree(root.path(), tree);
    // The row's path is joined to the root; a path that does not exist or names a file classifies
    // as Neither.
    QCOMPARE(int(ClassifySourceFolder(QDir(root.path()).filePath(path))), expected);
}

QUILLMARK_TEST(TestDataFolder)
#include "tst_datafolder.moc"
