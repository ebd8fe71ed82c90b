// Where a portable and an installed copy keep their settings, logs and exports.
#include "settings/storagefolders.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestStorageFolders : public QObject
{
    Q_OBJECT

private slots:
    void choose_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("settingsBeside");
        QTest::addColumn<bool>("installed");

        QTest::newRow("writable folder: portable") << true << false << false;
        QTest::newRow("writable folder with settings: portable") << true << true << false;
        QTest::newRow("read-only folder: installed") << false << false << true;
        QTest::newRow("read-only folder that holds settings: portable") << false << true << false;
    }

    void choose()
    {
        QFETCH(bool, writable);
        QFETCH(bool, settingsBeside);
        QFETCH(bool, installed);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        if (settingsBeside)
            QVERIFY(WriteFileBytes(bin + QStringLiteral("/settings.ini"), "[General]\r\nrun=1\r\n"));
        const QString config = dir.filePath(QStringLiteral("home/.config/quillmark"));
        const QString data = dir.filePath(QStringLiteral("home/.local/share/quillmark"));

        QStringList asked;
        const auto probe = [&](const QString &folder) {
            asked << folder;
            return writable;
        };
        const StorageFolders folders = ChooseStorageFolders(bin, probe, config, data);

        const StorageFolders expected = installed
            ? StorageFolders{QDir::toNativeSeparators(config + QStringLiteral("/settings.ini")),
                             QDir::toNativeSeparators(data)}
            : StorageFolders{QDir::toNativeSeparators(bin + QStringLiteral("/settings.ini")), QString()};
        QCOMPARE(folders.SettingsFile, expected.SettingsFile);
        QCOMPARE(folders.WorkFolder, expected.WorkFolder);
        // Only the executable's folder is ever probed, and only when it
        // holds no settings yet.
        QVERIFY(asked.isEmpty() || asked == QStringList{bin});
        if (!settingsBeside)
            QCOMPARE(asked, QStringList{bin});
    }

    void folderWithTrailingSeparator()
    {
        const StorageFolders folders = ChooseStorageFolders(
            QStringLiteral("/opt/q/"), [](const QString &) { return false; },
            QStringLiteral("/home/u/.config/quillmark/"), QStringLiteral("/home/u/.local/share/quillmark"));
        QCOMPARE(folders.SettingsFile, QDir::toNativeSeparators(QStringLiteral("/home/u/.config/quillmark/settings.ini")));
    }

    void probingAFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(FolderAcceptsFiles(dir.path()));
        // The probe leaves nothing behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

        QVERIFY(!FolderAcceptsFiles(dir.filePath(QStringLiteral("missing"))));
        QVERIFY(WriteFileBytes(dir.filePath(QStringLiteral("plain")), "a file"));
        QVERIFY(!FolderAcceptsFiles(dir.filePath(QStringLiteral("plain"))));
    }
};

QUILLMARK_TEST(TestStorageFolders)
#include "tst_storagefolders.moc"
