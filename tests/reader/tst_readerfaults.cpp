#include "base/errors.h"
#include "groupdata/catalogue.h"
#include "groupdata/textlines.h"
#include "loading/archive.h"
#include "loading/grouploading.h"
#include "loading/readerchannel.h"
#include "reader/archivereading.h"
#include "support/mpqfixtures.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <optional>

namespace {

const QString Reader = QStringLiteral(QUILLMARK_READER);

// The reader started while the test variable holds fault; cleared again on
// every path out of the test.
class FaultAsked
{
public:
    explicit FaultAsked(const QByteArray &fault) { qputenv("QUILLMARK_READER_TEST", fault); }
    ~FaultAsked() { qunsetenv("QUILLMARK_READER_TEST"); }
};

QByteArray Frame(const QByteArray &bytes)
{
    return QByteArray::fromStdString(FileFrame(bytes.toStdString()));
}

QByteArray StatusFrame(bool opened)
{
    return QByteArray::fromStdString(ArchiveStatusFrame(opened));
}

// A file frame whose length says length, followed by bytes.
QByteArray FrameClaiming(quint64 length, const QByteArray &bytes)
{
    QByteArray frame(9, '\1');
    qToLittleEndian(length, frame.data() + 1);
    return frame + bytes;
}

using Files = std::vector<std::optional<QByteArray>>;

QString Shown(const Files &files)
{
    QStringList shown;
    for (const auto &file : files)
        shown << (file ? QString::fromLatin1(*file) : QStringLiteral("(none)"));
    return Bracketed(shown);
}

} // namespace

class TestReaderFaults : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString archive_;
    QStringList names_;
    QList<QByteArray> bytes_;

    // The first `delivered` files as stored, the rest not delivered.
    Files FirstDelivered(qsizetype delivered) const
    {
        Files files;
        for (qsizetype i = 0; i < names_.size(); ++i)
            files.push_back(i < delivered ? std::optional<QByteArray>(bytes_[i]) : std::nullopt);
        return files;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVector<MpqEntry> entries;
        for (int i = 0; i < 6; ++i) {
            names_ << GameInnerName(QStringLiteral("GameData\\File%1.galaxy").arg(i));
            bytes_ << QByteArray("const int c_file%1 = %1;\r\n").replace("%1", QByteArray::number(i));
            entries.append({names_.last(), bytes_.last(), true});
        }
        archive_ = MakeArchive(dir_.path(), entries);
        QVERIFY(!archive_.isEmpty());
    }

    void cleanup() { qunsetenv("QUILLMARK_READER_TEST"); }

    void faults_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("delivered");
        QTest::addColumn<int>("limitMs");

        // The limit is the default one, except where the reader stalls: it
        // only has to give a loaded machine the time to start the reader.
        QTest::newRow("no fault") << QByteArray() << true << 6 << ReaderTimeLimitMs;
        QTest::newRow("crash before the first file") << QByteArray("crash-after:0") << true << 0 << ReaderTimeLimitMs;
        QTest::newRow("crash mid-group") << QByteArray("crash-after:2") << true << 2 << ReaderTimeLimitMs;
        QTest::newRow("failure exit mid-group") << QByteArray("exit-after:3") << true << 3 << ReaderTimeLimitMs;
        QTest::newRow("garbage first") << QByteArray("garbage-after:0") << true << 0 << ReaderTimeLimitMs;
        QTest::newRow("garbage mid-group") << QByteArray("garbage-after:4") << true << 4 << ReaderTimeLimitMs;
        QTest::newRow("lying length first") << QByteArray("lie-after:0") << true << 0 << ReaderTimeLimitMs;
        QTest::newRow("lying length mid-group") << QByteArray("lie-after:5") << true << 5 << ReaderTimeLimitMs;
        QTest::newRow("stall mid-group") << QByteArray("stall-after:1") << true << 1 << 3000;
    }

    // Whatever goes wrong in the reader, the files it delivered whole count
    // and the others are not delivered, as a missing file is; nothing is
    // thrown, and a stall ends at the time limit.
    void faults()
    {
        QFETCH(QByteArray, fault);
        QFETCH(bool, opened);
        QFETCH(int, delivered);
        QFETCH(int, limitMs);

        const FaultAsked asked(fault);
        const ArchiveFiles read = ReadArchiveFiles(Reader, archive_, names_, limitMs);
        QCOMPARE(read.ArchiveOpened, opened);
        QCOMPARE(Shown(read.Files), Shown(FirstDelivered(delivered)));
    }

    // One time limit for the whole request, not one per file: a reader that
    // takes 400 ms before each of six files delivers at most three of them
    // within 1500 ms, and those in order.
    void oneTimeLimitPerRequest()
    {
        const FaultAsked asked("slow:4");
        const ArchiveFiles read = ReadArchiveFiles(Reader, archive_, names_, 1500);
        qsizetype delivered = 0;
        while (delivered < qsizetype(read.Files.size()) && read.Files[size_t(delivered)])
            ++delivered;
        QVERIFY2(delivered <= 3, qPrintable(QStringLiteral("%1 files delivered").arg(delivered)));
        QCOMPARE(Shown(read.Files), Shown(FirstDelivered(delivered)));
    }

    // The group's text from a reader that died mid-group: the files before
    // under their marker lines, each undelivered one a marker line alone.
    void groupTextAfterACrash()
    {
        QTemporaryDir here;
        const QString archive = MakeArchive(here.path(), {{GameInnerName("natives.galaxy"), "native void A();\r\n"},
                                                          {GameInnerName("NativeLib.galaxy"), "void B() {}\r\n"},
                                                          {GameInnerName("GameData\\Abil.galaxy"), "const int c = 1;"}});
        QVERIFY(!archive.isEmpty());
        const QStringList files = {"natives.galaxy", "NativeLib.galaxy", "GameData\\Abil.galaxy"};

        TextLines lines;
        lines.append(QStringLiteral("kept"));
        ReadGroupText(lines, {archive, DefaultTriggerLibsPath, Reader, {}}, files);
        QCOMPARE(Bracketed(lines.ToStringList()), "[kept][//QMFILE:natives.galaxy][native void A();][//QMFILE:NativeLib.galaxy]"
                                   "[void B() {}][//QMFILE:Abil.galaxy][const int c = 1;]");

        const FaultAsked asked("crash-after:1");
        lines.clear();
        ReadGroupText(lines, {archive, DefaultTriggerLibsPath, Reader, {}}, files);
        QCOMPARE(Bracketed(lines.ToStringList()), "[//QMFILE:natives.galaxy][native void A();][//QMFILE:NativeLib.galaxy]"
                                   "[//QMFILE:Abil.galaxy]");
    }

    void readerCannotStart_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("cause");

        QTest::newRow("missing") << "missing" << "no such file";
        QTest::newRow("a folder") << "folder" << "not an executable file";
#ifdef Q_OS_UNIX
        QTest::newRow("not executable") << "plain file" << "not an executable file";
#endif
    }

    // An installation fault, raised with the reader's path, for the group's
    // reading as for a bare request; never read in this process instead.
    void readerCannotStart()
    {
        QFETCH(QString, layout);
        QFETCH(QString, cause);

        QTemporaryDir here;
        const QString program = ReaderProgramIn(here.path());
        if (layout == u"folder")
            QVERIFY(QDir().mkpath(program));
        if (layout == u"plain file") {
            QVERIFY(QFile::copy(Reader, program));
            QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        const QString expected = QStringLiteral("Cannot start \"%1\": %2").arg(program, cause);

        try {
            ReadArchiveFiles(program, archive_, names_);
            QFAIL("nothing thrown");
        } catch (const QuillmarkError &error) {
            QCOMPARE(error.Message(), expected);
        }
        TextLines lines;
        try {
            ReadGroupText(lines, {archive_, DefaultTriggerLibsPath, program, {}}, {"natives.galaxy"});
            QFAIL("nothing thrown");
        } catch (const QuillmarkError &error) {
            QCOMPARE(error.Message(), expected);
        }
    }

    // No archive, no reader needed: a missing archive is no installation fault.
    void missingArchiveNeedsNoReader()
    {
        const ArchiveFiles read = ReadArchiveFiles(ReaderProgramIn(dir_.filePath("none")), dir_.filePath("gone"), names_);
        QVERIFY(!read.ArchiveOpened);
        QCOMPARE(Shown(read.Files), Shown(FirstDelivered(0)));
    }

    void readerProgramName()
    {
#ifdef Q_OS_WIN
        QCOMPARE(ReaderProgramIn(QStringLiteral("C:/Quillmark")), QStringLiteral("C:/Quillmark/quillmark-reader.exe"));
#else
        QCOMPARE(ReaderProgramIn(QStringLiteral("/opt/q")), QStringLiteral("/opt/q/quillmark-reader"));
#endif
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("files");

        const QByteArray opened = StatusFrame(true);
        const QByteArray missing(1, '\0');
        QTest::newRow("empty stream") << QByteArray() << false << "[(none)][(none)][(none)]";
        QTest::newRow("archive not opened") << StatusFrame(false) << false << "[(none)][(none)][(none)]";
        QTest::newRow("magic only") << QByteArray("QMR1") << false << "[(none)][(none)][(none)]";
        QTest::newRow("other magic") << QByteArray("QMR2\1") + Frame("a") << false << "[(none)][(none)][(none)]";
        QTest::newRow("archive status neither 0 nor 1") << QByteArray("QMR1\2") + Frame("a") << false
                                                        << "[(none)][(none)][(none)]";
        QTest::newRow("all three") << opened + Frame("a") + Frame("") + Frame("c") << true << "[a][][c]";
        QTest::newRow("missing in the middle") << opened + Frame("a") + missing + Frame("c") << true
                                               << "[a][(none)][c]";
        QTest::newRow("stream ends after one") << opened + Frame("a") << true << "[a][(none)][(none)]";
        QTest::newRow("stream ends inside a length") << opened + Frame("a") + Frame("bb").first(5) << true
                                                     << "[a][(none)][(none)]";
        QTest::newRow("length beyond the stream") << opened + FrameClaiming(3, "bb") << true
                                                  << "[(none)][(none)][(none)]";
        QTest::newRow("length above the cap") << opened + FrameClaiming(65, QByteArray(65, 'x')) << true
                                              << "[(none)][(none)][(none)]";
        QTest::newRow("length with its top bit set") << opened + FrameClaiming(quint64(1) << 63, "x") << true
                                                     << "[(none)][(none)][(none)]";
        QTest::newRow("length at the cap") << opened + FrameClaiming(64, QByteArray(64, 'x')) << true
                                           << "[" + QString(64, u'x') + "][(none)][(none)]";
        QTest::newRow("unknown status byte") << opened + Frame("a") + QByteArray("\x07junk") + Frame("c") << true
                                             << "[a][(none)][(none)]";
        QTest::newRow("bytes after the last file") << opened + Frame("a") + Frame("b") + Frame("c") + "tail" << true
                                                   << "[a][b][c]";
    }

    // Taking the reader's stream apart: whatever comes before a fault counts,
    // nothing after it does (a cap of 64 bytes here).
    void decode()
    {
        QFETCH(QByteArray, stream);
        QFETCH(bool, opened);
        QFETCH(QString, files);

        const ReaderOutput output = DecodeReaderOutput(stream, 3, 64);
        QCOMPARE(output.ArchiveOpened, opened);
        QCOMPARE(Shown(output.Files), files);
    }

    void request_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("names");

        QTest::newRow("nothing") << QByteArray() << "";
        QTest::newRow("one name") << QByteArray("natives.galaxy\0", 15) << "[natives.galaxy]";
        QTest::newRow("folders and bytes above 127")
            << QByteArray("GameData\\Abil.galaxy\0caf\xe9\0", 26) << "[GameData\\Abil.galaxy][caf\u00e9]";
        QTest::newRow("an empty name keeps its place") << QByteArray("a\0\0b\0", 5) << "[a][][b]";
        QTest::newRow("bytes after the last NUL are no name") << QByteArray("a\0tail", 6) << "[a]";
    }

    // The names the reader takes from its standard input, in order.
    void request()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, names);

        QStringList split;
        for (const std::string &name : SplitRequest(request.toStdString()))
            split << QString::fromLatin1(name.data(), qsizetype(name.size()));
        QCOMPARE(Bracketed(split), names);
    }
};

QUILLMARK_TEST(TestReaderFaults)
#include "tst_readerfaults.moc"
