// The builds of a data folder's git history in the window, on repositories
// written by the test: listed newest first, chosen, stored and chosen again
// at the next start; why a history gives none; a damaged object; and since
// when the shown declaration exists, read in the background and kept.
#include "windowfixture.h"
#include "support/gitfixtures.h"
#include "support/testmain.h"

#include "browser/sinceindex.h"

#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

namespace {

const QString Base = QStringLiteral("mods/core.sc2mod/base.sc2data");

// 2020-01-01 12:00 UTC; commit i of a history is made i days later.
constexpr qint64 FirstDay = 1577880000;
constexpr qint64 Day = 86400;

// One build in the mirror's layout with the natives given; each build's
// library function and Game Data constant are named after it.
GitFiles Build(const QByteArray &label, const QByteArray &natives)
{
    const QString t = Base + QStringLiteral("/TriggerLibs/");
    return {{Base + QStringLiteral("/BuildId.txt"), label + "\n"},
            {t + "natives.galaxy", natives},
            {t + "NativeLib.galaxy", "void lib" + label + " () {\r\n}\r\n"},
            {t + "GameData/GameDataAllNatives.galaxy", "include \"TriggerLibs/GameData/Unit.galaxy\"\r\n"},
            {t + "GameData/Unit.galaxy", "const int c_" + label + " = 1;\r\n"}};
}

const QByteArray B1Natives = "native void Keep ();\r\nnative void Grows (int a);\r\n";
const QByteArray B2Natives = "native void Keep ();\r\nnative void Grows (int a, int b);\r\nnative void Added ();\r\n";
const QByteArray B3Natives = B2Natives + "native void Newest ();\r\n";

// A history of B1, a commit that keeps B1, B2 and B3, in a clone at
// root/clone whose folder as it stands holds B3 (or B4, a build not
// committed yet), or in a bare repository at root/mirror.git. The commit
// ids, oldest first, and the folder the window is pointed at.
struct History
{
    QStringList Commits;
    QString Folder;
};

History MakeHistory(const QString &root, bool bare, const QByteArray &onDisk = "B3")
{
    History history;
    history.Folder = root + (bare ? "/mirror.git" : "/clone");
    GitFixture fixture(history.Folder, bare);
    GitFiles fix = Build("B1", B1Natives);
    fix[Base + "/TriggerLibs/NativeLib.galaxy"] += "void libFix () {\r\n}\r\n";
    for (const GitFiles &files : {Build("B1", B1Natives), fix, Build("B2", B2Natives), Build("B3", B3Natives)})
        history.Commits << fixture.Commit(files, FirstDay + history.Commits.size() * Day);
    if (!fixture.Ok() || history.Commits.contains(QString()))
        return {};
    if (bare)
        history.Folder = fixture.GitDir();
    else if (!WriteFiles(history.Folder, Build(onDisk, B3Natives + "native void " + onDisk + "OnDisk ();\r\n")))
        return {};
    return history;
}

QStringList ComboItems(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

QString AsGameDir(const QString &folder)
{
    return QDir::toNativeSeparators(folder) + QDir::separator();
}

// Settings that point the program at folder, with the stored version when given.
QByteArray SettingsFor(const QString &folder, const QString &patchVersion = QString())
{
    QByteArray settings = "[General]\nrun=1\n[SC2]\nCustomPath=" + AsGameDir(folder).toUtf8() + "\n";
    if (!patchVersion.isNull())
        settings += "PatchVersion=" + patchVersion.toUtf8() + "\n";
    return settings;
}

// Shows the list's row of that name as the user's selection does.
bool SelectRow(TForm1 *form, const QString &name)
{
    const QStringList rows = Rows(form->ListBox1);
    if (!rows.contains(name))
        return false;
    form->ListBox1->setCurrentIndex(form->ListBox1->model()->index(int(rows.indexOf(name)), 0));
    return true;
}

QStringList PaneLines(const TForm1 *form)
{
    return form->Memo1->toPlainText().split(u'\n');
}

} // namespace

class VersionsTest : public QObject
{
    Q_OBJECT

private slots:
    // Every build is listed, chosen, stored and chosen again at the next start.
    void chooseAndRestore_data()
    {
        QTest::addColumn<bool>("bare");
        QTest::addColumn<QString>("onDisk");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("newestRows");

        const QStringList history{"B2 (2020-01-03)", "B1 (2020-01-01)"};
        QTest::newRow("a clone: HEAD's own build is the folder's")
            << false << "B3" << QStringList{"B3"} + history << QStringList{"Keep", "Grows", "Added", "Newest", "B3OnDisk"};
        QTest::newRow("a clone holding a build not committed yet")
            << false << "B4" << QStringList{"B4", "B3 (2020-01-04)"} + history
            << QStringList{"Keep", "Grows", "Added", "Newest", "B4OnDisk"};
        QTest::newRow("a bare repository: HEAD stands in for the folder")
            << true << "" << QStringList{"B3"} + history << QStringList{"Keep", "Grows", "Added", "Newest"};
    }

    void chooseAndRestore()
    {
        QFETCH(bool, bare);
        QFETCH(QString, onDisk);
        QFETCH(QStringList, items);
        QFETCH(QStringList, newestRows);
        WindowRun run;
        const History history = MakeHistory(run.dir.path(), bare, onDisk.toUtf8());
        QVERIFY(!history.Folder.isEmpty());
        QVERIFY(run.WriteSettings(SettingsFor(history.Folder)));
        QVERIFY(run.Start());
        TForm1 *f = run.form.get();
        QCOMPARE(f->Edit2->text(), AsGameDir(history.Folder));
        QCOMPARE(ComboItems(f->ComboBox2), items);
        QCOMPARE(f->ComboBox2->currentIndex(), 0);
        QCOMPARE(Rows(f->ListBox1), newestRows);
        QCOMPARE(PaneLines(f).first(), QStringLiteral("parsing Natives:"));
        // The dates are shown whole, inside the chooser's frame.
        QVERIFY(f->ComboBox2->width() > 111);
        QVERIFY(f->ComboBox2->geometry().right() < f->GroupBox2->width());

        // The oldest build: read at once, and stored by its commit.
        f->ComboBox2->setFocus();
        QTest::keyClick(f->ComboBox2, Qt::Key_End);
        QCOMPARE(f->ComboBox2->currentText(), QStringLiteral("B1 (2020-01-01)"));
        QCOMPARE(Rows(f->ListBox1), (QStringList{"Keep", "Grows"}));
        QVERIFY2(run.Settings().contains("PatchVersion=" + history.Commits.first().toUtf8()), run.Settings().constData());
        QCOMPARE(run.CallsStartingWith("error"), QStringList{});

        QVERIFY(run.Restart());
        f = run.form.get();
        QCOMPARE(f->ComboBox2->currentText(), QStringLiteral("B1 (2020-01-01)"));
        QCOMPARE(Rows(f->ListBox1), (QStringList{"Keep", "Grows"}));
        f->ComboBox1->setCurrentIndex(TriggersGroup);
        f->ComboBox1Select();
        QCOMPARE(Rows(f->ListBox1), QStringList{"libB1"});

        // The folder as it stands again, and for the next start too.
        f->ComboBox2->setFocus();
        QTest::keyClick(f->ComboBox2, Qt::Key_Home);
        QCOMPARE(f->ComboBox2->currentIndex(), 0);
        QCOMPARE(Rows(f->ListBox1), QStringList{bare ? "libB3" : "lib" + onDisk});
        QVERIFY(run.Restart());
        QCOMPARE(run.form->ComboBox2->currentIndex(), 0);
    }

    // A stored version that the chooser does not offer gives the folder as it stands.
    void storedVersionFallsBack_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("a build from history") << "{0}" << "B1 (2020-01-01)";
        QTest::newRow("a commit that keeps its parent's build") << "{1}" << "B3";
        QTest::newRow("a commit no longer in history") << "0123456789abcdef0123456789abcdef01234567" << "B3";
        QTest::newRow("HEAD's own build, which the folder shows") << "{3}" << "B3";
        QTest::newRow("a patch folder of a game") << "Base75689" << "B3";
        QTest::newRow("the folder as it stands") << "" << "B3";
    }

    void storedVersionFallsBack()
    {
        QFETCH(QString, stored);
        QFETCH(QString, chosen);
        WindowRun run;
        const History history = MakeHistory(run.dir.path(), false);
        QVERIFY(!history.Folder.isEmpty());
        for (int i = 0; i < history.Commits.size(); ++i)
            stored.replace(QStringLiteral("{%1}").arg(i), history.Commits[i]);
        QVERIFY(run.WriteSettings(SettingsFor(history.Folder, stored)));
        QVERIFY(run.Start());
        QCOMPARE(run.form->ComboBox2->currentText(), chosen);
        QCOMPARE(Rows(run.form->ListBox1).contains("B3OnDisk"), chosen == u"B3");
    }

    // Why the history gives no versions stands first in the pane; a folder
    // that the repository around it does not track says nothing.
    void historyNotes_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("note");
        QTest::newRow("a shallow clone") << "shallow" << "is a shallow clone and holds no history";
        QTest::newRow("a repository libgit2 cannot read") << "format" << "Cannot read the git history of";
        QTest::newRow("a data folder in an unrelated repository") << "untracked" << "";
    }

    void historyNotes()
    {
        QFETCH(QString, setup);
        QFETCH(QString, note);
        WindowRun run;
        const QString clone = run.dir.filePath("clone");
        QString folder = clone;
        {
            GitFixture fixture(clone, false);
            if (setup == u"untracked") {
                QVERIFY(!fixture.Commit({{"src/main.c", "int main() {}\n"}}, FirstDay).isEmpty());
                folder += "/sc2-data";
            } else {
                fixture.Commit(Build("B1", B1Natives), FirstDay);
                const QString head = fixture.Commit(Build("B2", B2Natives), FirstDay + Day);
                QVERIFY2(fixture.Ok() && !head.isEmpty(), qPrintable(fixture.Error()));
                if (setup == u"shallow")
                    QVERIFY(fixture.MakeShallow(head));
                else
                    QVERIFY(WriteFileBytes(fixture.GitDir() + "/config", "[core]\n\trepositoryformatversion = 99\n"));
            }
        }
        QVERIFY(WriteFiles(folder, Build("B2", B2Natives)));
        QVERIFY(run.WriteSettings(SettingsFor(folder)));
        QVERIFY(run.Start());
        TForm1 *f = run.form.get();
        QCOMPARE(ComboItems(f->ComboBox2), QStringList{"B2"});
        QCOMPARE(Rows(f->ListBox1), (QStringList{"Keep", "Grows", "Added"}));
        const QStringList lines = PaneLines(f);
        if (note.isEmpty()) {
            QCOMPARE(lines.first(), QStringLiteral("parsing Natives:"));
        } else {
            QVERIFY2(lines.first().contains(note), qPrintable(lines.first()));
            QCOMPARE(lines.at(1), QStringLiteral("parsing Natives:"));
        }
    }

    // A damaged object ends that version's load with what was read, said
    // as any failed read is; the other versions read as before.
    void damagedVersion()
    {
        WindowRun run;
        const History history = MakeHistory(run.dir.path(), true);
        QVERIFY(!history.Folder.isEmpty());
        {
            GitFixture repository(history.Folder, true);
            QVERIFY(DamageObjectFile(repository.LooseObjectPath(repository.BlobId(B2Natives)), "garbage"));
        }
        QVERIFY(run.WriteSettings(SettingsFor(history.Folder, history.Commits[2])));
        QVERIFY(run.Start());
        TForm1 *f = run.form.get();
        QCOMPARE(f->ComboBox2->currentText(), QStringLiteral("B2 (2020-01-03)"));
        const QString line = PaneLines(f).first();
        const QString start = QStringLiteral("Reading \"%1@%2\" failed: natives.galaxy: damaged (object ")
                                  .arg(history.Folder, history.Commits[2].left(12));
        QVERIFY2(line.startsWith(start) && line.endsWith("; 0 of 1 files were read."), qPrintable(line));
        QCOMPARE(Rows(f->ListBox1), QStringList{});
        QCOMPARE(run.CallsStartingWith("error"), QStringList{});

        f->ComboBox2->setFocus();
        QTest::keyClick(f->ComboBox2, Qt::Key_Home);
        QCOMPARE(Rows(f->ListBox1), (QStringList{"Keep", "Grows", "Added", "Newest"}));
        QCOMPARE(PaneLines(f).first(), QStringLiteral("parsing Natives:"));
    }

    // Since when the shown declaration exists: read in the background while
    // the pane says so, then kept in the cache folder for the next start.
    void sinceLines()
    {
        WindowRun run;
        const History history = MakeHistory(run.dir.path(), false);
        QVERIFY(!history.Folder.isEmpty());
        QVERIFY(run.WriteSettings(SettingsFor(history.Folder)));
        QVERIFY(run.Start());
        TForm1 *f = run.form.get();

        QVERIFY(SelectRow(f, "Grows"));
        // The selection returns before the history is read: the window goes on.
        QCOMPARE(PaneLines(f).last().left(30), QStringLiteral("Since when: reading the histor"));
        QTRY_COMPARE(PaneLines(f), (QStringList{"void Grows (int a, int b)", "section: natives", "In every version here",
                                                "Changed in B2"}));
        QVERIFY(SelectRow(f, "Added"));
        QCOMPARE(PaneLines(f), (QStringList{"void Added ()", "section: natives", "Since B2"}));
        // A name no version holds adds nothing.
        QVERIFY(SelectRow(f, "B3OnDisk"));
        QCOMPARE(PaneLines(f), (QStringList{"void B3OnDisk ()", "section: natives"}));
        // The pane's report has no since lines.
        f->ComboBox1->setCurrentIndex(TriggersGroup);
        f->ComboBox1Select();
        QVERIFY(!f->Memo1->toPlainText().contains("Since"));

        // Kept under HEAD's commit; what the file says is what the next start shows.
        const QString cache = QDir(CacheFolder).filePath(SinceCacheFileName(history.Commits.last(), QString()));
        QVERIFY(QFileInfo::exists(cache));
        QByteArray kept = ReadFileBytes(cache);
        QVERIFY(kept.contains("[\"B2\","));
        QVERIFY(WriteFileBytes(cache, kept.replace("[\"B2\",", "[\"B2-kept\",")));
        QVERIFY(run.Restart());
        f = run.form.get();
        QVERIFY(SelectRow(f, "Grows"));
        QTRY_COMPARE(PaneLines(f).last(), QStringLiteral("Changed in B2-kept"));
    }

    // A source without a history shows no since lines and reads none.
    void noSinceWithoutHistory()
    {
        WindowRun run;
        QVERIFY(WriteFiles(run.dir.filePath("plain"), Build("B2", B2Natives)));
        QVERIFY(run.WriteSettings(SettingsFor(run.dir.filePath("plain"))));
        QVERIFY(run.Start());
        QVERIFY(SelectRow(run.form.get(), "Grows"));
        QTest::qWait(50);
        QCOMPARE(PaneLines(run.form.get()), (QStringList{"void Grows (int a, int b)", "section: natives"}));
        QVERIFY(!QDir(CacheFolder).exists());
    }
};

QUILLMARK_TEST(VersionsTest)
#include "tst_versions.moc"
