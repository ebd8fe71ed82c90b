/*
 * Checks the file layer against whatever already stands at a path: older and read-only files,
 * symlinks to files, folders or nothing, FIFOs, hard links and folders. Each data row builds its
 * layout inside a fresh QTemporaryDir and skips when the file system refuses it. It runs the call
 * under FinishesWithin with a 10000 limit, so a call that never returns fails the row instead of
 * hanging it, and then inspects the path and an outside file with Describe. Failures surface as
 * QuillmarkError and are matched on a "Cannot create file" prefix naming the native path, followed
 * by a non-empty cause. The full-disk and commit cases run only where WriteLimit is supported.
 */
#include "base/errors.h"
#include "base/safefile.h"
#include "support/oddfiles.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// What stands at a path, followed by nothing: "missing", "file <bytes>",
// "folder", "link", "fifo" or "other".
QString Describe(const QString &path)
{
    // Links are tested first because QFileInfo's exists, isDir and isFile follow the link: a
    // dangling link would otherwise read "missing" and a link to a folder "folder".
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("link");
#ifdef Q_OS_UNIX
    // lstat reports a FIFO by its mode bits without following links; without this check a FIFO
    // would fall through to "other", which is what happens where Q_OS_UNIX is not defined.
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode))
        return QStringLiteral("fifo");
#endif
    if (!info.exists())
        return QStringLiteral("missing");
    if (info.isDir())
        return QStringLiteral("folder");
    // The whole content follows the word, so one comparison checks kind and bytes together: "file
    // mine" is a regular file holding exactly those four bytes.
    if (info.isFile())
        return QStringLiteral("file ") + QString::fromUtf8(ReadFileBytes(path));
    return QStringLiteral("other");
}

} // namespace

// The file layer every written file goes through: a file the program writes
// is created anew, never through a link, never into a FIFO.
class TestSafeFile : public QObject
{
    Q_OBJECT

private slots:
    // What stands at the path before a file is created there, and what must
    // become of it and of the file a link points to.
    void createAnew_data()
    {
        // layout selects the branch in createAnew that builds the entry; error, when set, holds %1
        // for the native form of the path.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("error");   // empty: the file is written
        // Every row expects "file theirs": whatever stands at the path, the outside file keeps its
        // six bytes.
        QTest::addColumn<QString>("target");  // the outside file afterwards

        QTest::newRow("nothing there") << "missing" << "" << "file theirs";
        QTest::newRow("an older file") << "file" << "" << "file theirs";
        // Links must end as a regular file at the path holding "mine", so the link itself is
        // replaced; writing through it would turn outside.txt into "mine", or for the dangling
        // link create "nowhere".
        QTest::newRow("link to a file elsewhere") << "link" << "" << "file theirs";
        QTest::newRow("link to nothing") << "dangling" << "" << "file theirs";
        QTest::newRow("link to a folder") << "link to folder" << "" << "file theirs";
        // The FIFO too must give way to a regular file, and the call must return rather than wait
        // for a reader.
        QTest::newRow("FIFO") << "fifo" << "" << "file theirs";
        // A folder, empty or not, is refused; createAnew then checks that the folder, or its
        // kept.txt, survives.
        QTest::newRow("empty folder") << "empty folder" << "Cannot create file \"%1\". " << "file theirs";
        QTest::newRow("folder with a file in it")
            << "full folder" << "Cannot create file \"%1\". " << "file theirs";
        // The mode is cut to read-only after the file is written; the row expects a refusal and
        // the older bytes kept, even where the process could write past the mode bits.
        QTest::newRow("read-only file, even for an administrator")
            << "read-only" << "Cannot create file \"%1\". " << "file theirs";
        // A second name shares the outside file's content, so truncating in place would change
        // outside.txt; the row expects a new file at the path and "theirs" left under the other
        // name. Where ::link is unavailable no branch matches and the row runs on an empty path.
        QTest::newRow("second name of a file elsewhere") << "hard link" << "" << "file theirs";
    }

    void createAnew()
    {
        QFETCH(QString, layout);
        QFETCH(QString, error);
        QFETCH(QString, target);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString outside = dir.filePath(QStringLiteral("outside.txt"));
        QVERIFY(WriteFileBytes(outside, "theirs"));
        const QString path = dir.filePath(QStringLiteral("Natives.log"));
        // made starts true, so "missing" builds nothing and proceeds; each branch sets it from its
        // helper's result.
        bool made = true;
        // For "full folder" only kept.txt is written, and the folder at the path comes from
        // writing that file inside it.
        if (layout == u"file" || layout == u"read-only")
            made = WriteFileBytes(path, "older");
        else if (layout == u"link")
            made = MakeSymlink(outside, path);
        else if (layout == u"dangling")
            made = MakeSymlink(dir.filePath(QStringLiteral("nowhere")), path);
        else if (layout == u"link to folder")
            made = MakeSymlink(dir.path(), path);
        else if (layout == u"fifo")
            made = MakeFifo(path);
        else if (layout == u"empty folder")
            made = QDir().mkdir(path);
        else if (layout == u"full folder")
            made = WriteFileBytes(path + QStringLiteral("/kept.txt"), "kept");
#ifdef Q_OS_UNIX
        else if (layout == u"hard link")
            made = ::link(QFile::encodeName(outside).constData(), QFile::encodeName(path).constData()) == 0;
#endif
        if (!made)
            QSKIP("this file system cannot hold that entry");
        // Only owner and group read remain, which is why the file is written before its write bits
        // are removed.
        if (layout == u"read-only")
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));

        QString raised;
        // raised collects either the QuillmarkError message or "short write", so an empty string
        // means the file was created and all four bytes went in.
        const bool finished = FinishesWithin(10000, path, [&] {
            try {
                QFile file;
                // CreateFileAnew leaves file open for writing when it succeeds and throws when it
                // refuses; the QFile closes as the lambda ends.
                CreateFileAnew(file, path);
                if (file.write("mine") != 4)
                    raised = QStringLiteral("short write");
            } catch (const QuillmarkError &e) {
                raised = e.Message();
            }
        });
        QVERIFY2(finished, "creating the file blocked");

        if (error.isEmpty()) {
            QCOMPARE(raised, QString());
            // Exactly "file mine" also proves truncation: four bytes written over "older" without
            // it would leave "miner".
            QCOMPARE(Describe(path), QStringLiteral("file mine"));
        } else {
            // The prefix is the expected message with %1 filled by the native path, backslashes on
            // Windows; the cause after it must be non-empty.
            const QString prefix = error.arg(QDir::toNativeSeparators(path));
            QVERIFY2(raised.startsWith(prefix), qPrintable(raised));
            QVERIFY2(raised.size() > prefix.size(), "the cause is missing");
        }
        // Checked on every row, whether the call was refused or not.
        QCOMPARE(Describe(outside), target);
        // Refusals must also leave the existing entry as it was.
        if (layout == u"full folder")
            QCOMPARE(Describe(path + QStringLiteral("/kept.txt")), QStringLiteral("file kept"));
        if (layout == u"read-only")
            QCOMPARE(Describe(path), QStringLiteral("file older"));
        if (layout == u"empty folder")
            QCOMPARE(Describe(path), QStringLiteral("folder"));
    }

    // Reading never blocks and never takes anything but a regular file.
    void openForReading_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("opens");

        // Only a regular file, reached directly or through a link, opens; every other entry makes
        // the call return false.
        QTest::newRow("regular file") << "file" << true;
        QTest::newRow("link to a regular file") << "link" << true;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("FIFO") << "fifo" << false;
        // A link that ends at a FIFO is refused like the FIFO itself, so the check concerns what
        // the link reaches, not the link.
        QTest::newRow("link to a FIFO") << "link to fifo" << false;
    }

    void openForReading()
    {
        QFETCH(QString, layout);
        QFETCH(bool, opens);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("system.reg"));
        // fifo is built only for the link row, as the target its link points to.
        const QString fifo = dir.filePath(QStringLiteral("pipe"));
        bool made = true;
        if (layout == u"file")
            made = WriteFileBytes(path, "text");
        else if (layout == u"link")
            made = WriteFileBytes(dir.filePath(QStringLiteral("real")), "text")
                && MakeSymlink(dir.filePath(QStringLiteral("real")), path);
        else if (layout == u"folder")
            made = QDir().mkdir(path);
        else if (layout == u"fifo")
            made = MakeFifo(path);
        else if (layout == u"link to fifo")
            made = MakeFifo(fifo) && MakeSymlink(fifo, path);
        if (!made)
            QSKIP("this file system cannot hold that entry");

        bool opened = false;
        QByteArray bytes;
        // For the link row FinishesWithin is given the FIFO itself rather than the link at path.
        const bool finished = FinishesWithin(10000, layout == u"link to fifo" ? fifo : path, [&] {
            QFile file;
            opened = OpenRegularFileForReading(file, path);
            if (opened)
                bytes = file.readAll();
        });
        QVERIFY2(finished, "the open blocked");
        QCOMPARE(opened, opens);
        // bytes stays empty when the open is refused, so a refused open cannot have read anything.
        QCOMPARE(bytes, opens ? QByteArray("text") : QByteArray());
    }

    // The folder that receives the program's files: made when missing, and
    // refused when it is a link or no folder, with nothing written anywhere.
    void realFolder_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("missing, made") << "missing" << true;
        QTest::newRow("folder") << "folder" << true;
        QTest::newRow("link to a folder") << "link" << false;
        QTest::newRow("file") << "file" << false;
        QTest::newRow("FIFO") << "fifo" << false;
    }

    void realFolder()
    {
        QFETCH(QString, layout);
        QFETCH(bool, accepted);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("Galaxy"));
        // elsewhere is the link target and must stay empty whatever happens to folder.
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkdir(elsewhere));
        bool made = true;
        if (layout == u"folder")
            made = QDir().mkdir(folder);
        else if (layout == u"link")
            made = MakeSymlink(elsewhere, folder);
        else if (layout == u"file")
            made = WriteFileBytes(folder, "x");
        else if (layout == u"fifo")
            made = MakeFifo(folder);
        if (!made)
            QSKIP("this file system cannot hold that entry");

        // file is never created; it only names the path the error message must quote.
        const QString file = folder + QStringLiteral("/natives.galaxy");
        QString raised;
        try {
            // RequireRealFolder throws QuillmarkError to refuse; a missing folder is made by it,
            // as the accepted "missing" row shows.
            RequireRealFolder(folder, file);
        } catch (const QuillmarkError &e) {
            raised = e.Message();
        }
        if (accepted) {
            QCOMPARE(raised, QString());
            QCOMPARE(Describe(folder), QStringLiteral("folder"));
        } else {
            const QString prefix = QStringLiteral("Cannot create file \"%1\". ").arg(QDir::toNativeSeparators(file));
            QVERIFY2(raised.startsWith(prefix), qPrintable(raised));
            QVERIFY2(raised.size() > prefix.size(), "the cause is missing");
            // A refused entry is left as it was and is never swapped for a folder.
            QVERIFY(Describe(folder) != QStringLiteral("folder"));
        }
        // Hidden is included so that even a dot-named entry left by following the link would fail
        // the row.
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // A replaced file on a full disk: the error names the file and the old
    // text stays, with no temporary file left beside it.
    void replacingOnAFullDisk()
    {
        if (!WriteLimit::Supported())
            QSKIP("no write limit on this system");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("natives.galaxy"));
        QVERIFY(WriteFileBytes(path, "earlier export\r\n"));

        QString raised;
        {
            // A limit of 1024 against 64 * 1024 = 65536 bytes makes the replacing write fail
            // partway.
            const WriteLimit limit(1024);
            QVERIFY(limit.Active());
            try {
                SaveFileReplacing(path, QByteArray(64 * 1024, 'x'));
            } catch (const QuillmarkError &e) {
                raised = e.Message();
            }
        }
        // The limit ends with its block, so these checks and the later save run without it.
        const QString prefix = QStringLiteral("Cannot create file \"%1\". ").arg(QDir::toNativeSeparators(path));
        QVERIFY2(raised.startsWith(prefix), qPrintable(raised));
        // The old bytes survive the failed replace, and the listing, hidden entries included,
        // holds natives.galaxy alone, so no temporary file was left.
        QCOMPARE(ReadFileBytes(path), QByteArray("earlier export\r\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"natives.galaxy"});

        // With the limit gone a replace succeeds, showing the failure left nothing in its way.
        SaveFileReplacing(path, "later\r\n");
        QCOMPARE(ReadFileBytes(path), QByteArray("later\r\n"));
    }

    // QSaveFile alone renames a file whose buffered data never reached the
    // disk; the checked commit must not.
    void checkedCommit()
    {
        if (!WriteLimit::Supported())
            QSKIP("no write limit on this system");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QVERIFY(WriteFileBytes(path, "old"));
        QString cause;
        {
            // The 4096 bytes to write exceed the limit of 100, so the data cannot all reach the
            // disk.
            const WriteLimit limit(100);
            QVERIFY(limit.Active());
            QSaveFile save(path);
            QVERIFY(save.open(QIODevice::WriteOnly));
            // WriteAndCommit returns an empty string on success and the cause otherwise; the
            // QSaveFile is destroyed at the block's end, and an uncommitted QSaveFile discards its
            // temporary file then.
            cause = WriteAndCommit(save, QByteArray(4096, 'n'));
        }
        // A non-empty cause reports the failure, and the file still holds "old", so the unfinished
        // temporary file never replaced it.
        QVERIFY2(!cause.isEmpty(), "the failed write passed");
        QCOMPARE(ReadFileBytes(path), QByteArray("old"));
    }

    // Large files are read into room of whole huge pages, advised before
    // the read: every byte arrives, none more, at every size around a huge
    // page's.
    void readsLargeFilesWhole_data()
    {
        QTest::addColumn<qint64>("size");
        // huge is 2 << 20 = 2097152 bytes; the rows run from 2097151 up to 5 * 2097152 + 1048576 =
        // 11534336.
        const qint64 huge = qint64(2) << 20;
        QTest::newRow("just below the size worth huge pages") << huge - 1;
        QTest::newRow("one huge page less the allocator's header") << huge - 64;
        QTest::newRow("one huge page") << huge;
        QTest::newRow("two huge pages and a byte") << 2 * huge + 1;
        QTest::newRow("five and a half huge pages") << 5 * huge + huge / 2;
    }

    void readsLargeFilesWhole()
    {
        QFETCH(qint64, size);
        // Qt::Uninitialized skips the fill, since the loop below sets every byte.
        QByteArray bytes(size, Qt::Uninitialized);
        // A pattern that no stretch of zeros or of another offset repeats.
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char((i * 7 + i / 4096) & 0xFF);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("big.galaxy"));
        QVERIFY(WriteFileBytes(path, bytes));

        // The cap, 64 << 20 = 67108864 bytes, lies above every row, so no size here is refused for
        // being too large.
        const FileBytes read = ReadRegularFile(path, qint64(64) << 20);
        QVERIFY2(read.Read(), qPrintable(read.Why()));
        // Size and Bytes are both checked, so a buffer with extra or missing bytes fails even if a
        // reported size looks right.
        QCOMPARE(read.Size, size);
        QVERIFY(read.Bytes == bytes);
    }
};

QUILLMARK_TEST(TestSafeFile)
#include "tst_safefile.moc"
