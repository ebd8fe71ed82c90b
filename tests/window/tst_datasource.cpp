#include "windowfixture.h"
#include "support/testmain.h"

#include "gamefolder/gamedir.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace {

// A data folder in the mirror's layout, build B77777: two natives, a trigger
// header and library, and one Game Data file named by the include list.
QString MakeDataFolder(const QString &root)
{
    const QString folder = root + QStringLiteral("/sc2-data");
    const QString t = folder + QStringLiteral("/mods/core.sc2mod/base.sc2data/TriggerLibs/");
    const bool written =
        WriteFileBytes(folder + "/mods/core.sc2mod/base.sc2data/BuildId.txt", "B77777\n")
        && WriteFileBytes(t + "natives.galaxy", "native void MirrorOnly (int a);\r\nnative int Alpha ();\r\n"
                                                "const int c_mirror= 7;\r\n")
        && WriteFileBytes(t + "NativeLib_h.galaxy", "void libNtve_A ();\r\n")
        && WriteFileBytes(t + "NativeLib.galaxy", "void libNtve_A () {\r\n}\r\n")
        && WriteFileBytes(t + "GameData/GameDataAllNatives.galaxy", "include \"TriggerLibs/GameData/Unit.galaxy\"\r\n")
        && WriteFileBytes(t + "GameData/Unit.galaxy", "const int c_gameCatalogUnit = 1;\r\n");
    return written ? folder : QString();
}

QStringList ComboItems(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

QString WithSeparator(const QString &folder)
{
    return QDir::toNativeSeparators(folder) + QDir::separator();
}

} // namespace

// Folders of extracted game data and the folder named on the command line.
class DataSourceTest : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expectedFolder");
        QTest::addColumn<QStringList>("expectedVersions");
        QTest::addColumn<QStringList>("expectedFunctions");
        QTest::addColumn<bool>("neitherMessage");

        const QStringList gameFunctions{"DoorIsOpen", "CloseDoor", "UnitCreate", "alphaSetup", "Zeta"};
        QTest::newRow("data folder") << "data" << "data" << QStringList{"B77777"}
                                     << QStringList{"MirrorOnly", "Alpha"} << false;
        QTest::newRow("game folder") << "other game" << "other game" << QStringList{"Base200"} << gameFunctions
                                     << false;
        QTest::newRow("neither: the registry's game") << "empty" << "registry" << QStringList{"Base100"}
                                                      << gameFunctions << true;
        QTest::newRow("missing path: the registry's game") << "missing" << "registry" << QStringList{"Base100"}
                                                           << gameFunctions << true;
    }

    void commandLine()
    {
        QFETCH(QString, argument);
        QFETCH(QString, expectedFolder);
        QFETCH(QStringList, expectedVersions);
        QFETCH(QStringList, expectedFunctions);
        QFETCH(bool, neitherMessage);

        WindowRun run;
        const QString registryGame = run.AddGameInRegistry();
        QVERIFY(!registryGame.isEmpty());
        QVERIFY(run.WriteSettings("[General]\nrun=1\n[File0]\nload=1\n"));
        const QString data = MakeDataFolder(run.dir.path());
        QVERIFY(!data.isEmpty());
        QVERIFY(QDir(run.dir.path()).mkpath("other"));
        const QString otherGame = MakeFixtureGame(run.dir.path() + "/other", SmallGameFiles(), {"Base200"});
        QVERIFY(!otherGame.isEmpty());
        QVERIFY(QDir(run.dir.path()).mkpath("empty"));
        const QMap<QString, QString> paths{{"data", data},
                                           {"other game", otherGame},
                                           {"empty", run.dir.path() + "/empty"},
                                           {"missing", run.dir.path() + "/missing"},
                                           {"registry", registryGame}};

        const QByteArray settingsBefore = run.Settings();
        run.form = StartProgram(run.platform, paths[argument]);
        QVERIFY(run.form);
        TForm1 *f = run.form.get();

        QString folder = paths[expectedFolder];
        if (!folder.endsWith(u'/') && !folder.endsWith(QDir::separator()))
            folder = WithSeparator(folder);
        QCOMPARE(QDir::fromNativeSeparators(f->Edit2->text()), QDir::fromNativeSeparators(folder));
        QCOMPARE(ComboItems(f->ComboBox2), expectedVersions);
        QCOMPARE(f->ComboBox2->currentIndex(), expectedVersions.size() - 1);
        QCOMPARE(Rows(f->ListBox1), expectedFunctions);
        const QStringList messages = run.CallsStartingWith("message: ");
        if (neitherMessage) {
            QCOMPARE(messages, QStringList{QStringLiteral("message: \"%1\" holds neither StarCraft II nor its game data")
                                               .arg(paths[argument])});
        } else {
            QCOMPARE(messages, QStringList{});
            // Used for this run only: neither the settings nor the registry are read for it.
            QCOMPARE(run.CallsStartingWith("registry"), QStringList{});
        }
        QCOMPARE(run.Settings(), settingsBefore);
    }

    void setSc2DirAcceptsDataFolderForTheNextStart()
    {
        WindowRun run;
        QVERIFY(!run.AddGameInRegistry().isEmpty());
        const QString data = MakeDataFolder(run.dir.path());
        QVERIFY(!data.isEmpty());
        QVERIFY(run.Start());
        TForm1 *f = run.form.get();

        run.platform.FolderAnswers = {data};
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QCOMPARE(f->Edit2->text(), WithSeparator(data));
        QVERIFY2(run.Settings().contains("CustomPath=" + WithSeparator(data).toUtf8()), run.Settings().constData());
        // Nothing reloads in this run.
        QCOMPARE(ComboItems(f->ComboBox2), QStringList{"Base100"});

        run.form.reset();
        const QString settingsPath = SettingsPath;
        ResetGlobals();
        SettingsPath = settingsPath;
        run.platform.Calls.clear();
        QVERIFY(run.Start());
        f = run.form.get();
        QCOMPARE(run.CallsStartingWith("message: "), QStringList{});
        QCOMPARE(f->Edit2->text(), WithSeparator(data));
        QCOMPARE(ComboItems(f->ComboBox2), QStringList{"B77777"});
        QCOMPARE(Rows(f->ListBox1), (QStringList{"MirrorOnly", "Alpha"}));

        // The build label is no patch folder: choosing it stores nothing.
        const QByteArray settings = run.Settings();
        f->ComboBox2Select();
        QCOMPARE(run.Settings(), settings);
    }

    void setSc2DirRefusesAFolderOfNeitherKind()
    {
        WindowRun run;
        const QString game = run.AddGameInRegistry();
        QVERIFY(run.Start());
        QVERIFY(QDir(run.dir.path()).mkpath("notes/TriggerLibs"));
        QVERIFY(WriteFileBytes(run.dir.path() + "/notes/TriggerLibs/readme.txt", "x"));
        const QByteArray settings = run.Settings();
        run.platform.FolderAnswers = {run.dir.path() + "/notes"};
        QTest::mouseClick(run.form->SpeedButton3, Qt::LeftButton);
        QCOMPARE(run.form->Edit2->text(), game);
        QCOMPARE(run.Settings(), settings);
        QCOMPARE(run.CallsStartingWith("message: "), QStringList{});
    }

    // The reason for the empty lists stands first, above the parser's lines.
    void cascInstallIsExplainedFirst()
    {
        WindowRun run;
        const QString game = run.dir.path() + "/StarCraft II/";
        QVERIFY(WriteFileBytes(game + "StarCraft II.exe", "MZ"));
        QVERIFY(QDir(game).mkpath("SC2Data/data"));
        QVERIFY(WriteFileBytes(game + "Versions/Base93333/SC2_x64.exe", "MZ"));
        RegisterGame(run.platform, QDir::toNativeSeparators(game));
        QVERIFY(run.Start());
        const QStringList lines = run.form->Memo1->toPlainText().split(u'\n');
        QVERIFY2(lines.size() >= 4, qPrintable(lines.join(u'|')));
        QCOMPARE(lines.first(),
                 QStringLiteral("This StarCraft II keeps its files in CASC storage, which Quillmark cannot read. "
                                "Choose a folder of extracted game data with \"set sc2 dir\", such as a copy of "
                                "the public game-data mirror."));
        QCOMPARE(lines.at(1), QStringLiteral("parsing Natives:"));
        QCOMPARE(lines.last(), QStringLiteral("found 0 constants"));
    }

    void gameFolderWithArchiveHasNoCascLine()
    {
        WindowRun run;
        const QString game = run.AddGameInRegistry();
        QVERIFY(QDir(game).mkpath("SC2Data"));
        QVERIFY(run.Start());
        QVERIFY(!run.form->Memo1->toPlainText().contains("CASC"));
        QCOMPARE(run.form->Memo1->toPlainText().split(u'\n').last(), QStringLiteral("found 1 constants"));
    }
};

QUILLMARK_TEST(DataSourceTest)
#include "tst_datasource.moc"
