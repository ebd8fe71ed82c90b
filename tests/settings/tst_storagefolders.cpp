// Where a portable and an installed copy keep their settings, logs and exports.
#include "settings/storagefolders.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Each row builds a throwaway root that holds the executable's folder and a few marker files, then
// checks which settings file and work folder ChooseStorageFolders picks.
class TestStorageFolders : public QObject
{
    Q_OBJECT

private slots:
    void choose_data()
    {
        // What stands where, relative to a root holding the executable's
        // folder "prefix/bin"; whether the copy is then portable.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("portable");

        QTest::newRow("installed under a prefix, writable or not") << QStringList{} << false;
        QTest::newRow("settings beside the program") << QStringList{"prefix/bin/settings.ini"} << true;
        QTest::newRow("build tree: the program's own folder") << QStringList{"prefix/bin/CMakeCache.txt"} << true;
        QTest::newRow("build tree: the folder above (tools/, tests/)") << QStringList{"prefix/CMakeCache.txt"} << true;
        // Only the program's own folder and the one directly above it are searched for
        // CMakeCache.txt, so a cache at the root, two levels above "prefix/bin", leaves the copy
        // installed.
        QTest::newRow("a build tree two folders up does not count") << QStringList{"CMakeCache.txt"} << false;
        QTest::newRow("settings elsewhere in the prefix do not count") << QStringList{"prefix/settings.ini"} << false;
    }

    void choose()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, portable);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The executable's folder is "prefix/bin" under the temporary root, so a row's relative
        // paths can put markers in it, one level above it or two levels above it.
        const QString bin = dir.filePath(QStringLiteral("prefix/bin"));
        QVERIFY(QDir().mkpath(bin));
        for (const QString &file : files)
            QVERIFY(WriteFileBytes(dir.filePath(file), "x"));
        // The config and data folders are never created, yet the installed rows still expect paths
        // inside them.
        const QString config = dir.filePath(QStringLiteral("home/.config/quillmark"));
        const QString data = dir.filePath(QStringLiteral("home/.local/share/quillmark"));

        const StorageFolders folders = ChooseStorageFolders(bin, config, data);

        // A portable copy keeps settings.ini beside the program and gets an empty work folder. An
        // installed copy keeps settings.ini in the config folder and works in the data folder.
        // Both sides are compared in native separators.
        const StorageFolders expected = portable
            ? StorageFolders{QDir::toNativeSeparators(bin + QStringLiteral("/settings.ini")), QString()}
            : StorageFolders{QDir::toNativeSeparators(config + QStringLiteral("/settings.ini")),
                             QDir::toNativeSeparators(data)};
        QCOMPARE(folders.SettingsFile, expected.SettingsFile);
        QCOMPARE(folders.WorkFolder, expected.WorkFolder);
    }

    // The config folder ends in "/", yet the expected settings path has a single separator before
    // settings.ini. The program folder does not exist, so no marker is found and the installed
    // layout follows.
    void folderWithTrailingSeparator()
    {
        const StorageFolders folders = ChooseStorageFolders(
            QStringLiteral("/nonexistent/q/"), QStringLiteral("/home/u/.config/quillmark/"),
            QStringLiteral("/home/u/.local/share/quillmark"));
        QCOMPARE(folders.SettingsFile, QDir::toNativeSeparators(QStringLiteral("/home/u/.config/quillmark/settings.ini")));
    }
};

QUILLMARK_TEST(TestStorageFolders)
#include "tst_storagefolders.moc"
