/*
 * Tests reading files from an MPQ archive through a separate reader process, mostly a fake reader
 * that misbehaves as the QUILLMARK_FAKE_READER_FAULT variable asks. initTestCase builds one
 * six-file archive shared by all tests. The fault tests call ReadThrough and compare what came
 * back with the first N stored files; two Shown overloads turn both sides into the same bracketed
 * text. Other tests cover a LoadBudget shared by requests, readers that cannot start,
 * DecodeReaderOutput's handling of the reader's stream, and SplitRequest.
 */
#include "base/errors.h"
#include "loading/archive.h"
#include "loading/readerchannel.h"
#include "reader/archivereading.h"
#include "support/archiveread.h"
#include "support/mpqfixtures.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QProcess>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <optional>

namespace {

// Paths from build-time macros: the real reader program and the fake one whose behavior the fault
// variable selects.
const QString Reader = QStringLiteral(QUILLMARK_READER);
const QString FakeReader = QStringLiteral(QUILLMARK_FAKE_READER);

// The fake reader started while its variable holds fault; cleared again on
// every path out of the test.
class FaultAsked
{
public:
    explicit FaultAsked(const QByteArray &fault) { qputenv("QUILLMARK_FAKE_READER_FAULT", fault); }
    ~FaultAsked() { qunsetenv("QUILLMARK_FAKE_READER_FAULT"); }
};

QByteArray Frame(const QByteArray &bytes)
{
    // Builds a delivered-file frame with the library's own encoder, so decode rows need not spell
    // out the byte layout.
    EntryRead entry;
    entry.State = EntryRead::Status::Delivered;
    entry.Bytes = bytes.toStdString();
    return QByteArray::fromStdString(FileFrame(entry));
}

QByteArray StatusFrame(bool opened)
{
    return QByteArray::fromStdString(ArchiveStatusFrame(opened));
}

// A file frame whose length says length, followed by bytes.
QByteArray FrameClaiming(quint64 length, const QByteArray &bytes)
{
    // Nine bytes all set to 1. The first stays as the status byte of a delivered file, and the
    // other eight are overwritten with the little-endian length, so the claimed length can
    // disagree with the bytes that follow.
    QByteArray frame(9, '\1');
    qToLittleEndian(length, frame.data() + 1);
    return frame + bytes;
}

using Files = std::vector<std::optional<QByteArray>>;

// A file's status as decoding leaves it: its bytes, "(missing)", "(damaged
// ...)" or "(none)" for a file not delivered.
QString Shown(const std::vector<SourceFile> &files)
{
    QStringList shown;
    for (const SourceFile &file : files) {
        switch (file.Status) {
        case SourceFile::State::Read: shown << QString::fromLatin1(file.Bytes); break;
        case SourceFile::State::Missing: shown << QStringLiteral("(missing)"); break;
        case SourceFile::State::NotRead: shown << QStringLiteral("(none)"); break;
        // Any other state prints its Problem text in parentheses, for example "(damaged (0 of
        // 265707 bytes))".
        default: shown << QStringLiteral("(%1)").arg(file.Problem); break;
        }
    }
    return Bracketed(shown);
}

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
    // Left empty if MakeArchive failed, which initTestCase checks.
    QString archive_;
    // names_ and bytes_ run in parallel: entry i of each describes the same archive file, in the
    // order every request asks for them.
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
        // Each content is "const int c_fileN = N;\r\n" with a one-digit N, so every file is
        // exactly 24 bytes; requestsShareTheBudget depends on the sizes being equal.
        for (int i = 0; i < 6; ++i) {
            names_ << GameInnerName(QStringLiteral("GameData\\File%1.galaxy").arg(i));
            bytes_ << QByteArray("const int c_file%1 = %1;\r\n").replace("%1", QByteArray::number(i));
            entries.append({names_.last(), bytes_.last(), true});
        }
        archive_ = MakeArchive(dir_.path(), entries);
        // Every later test reads this archive, so a failed build stops the whole case here.
        QVERIFY(!archive_.isEmpty());
    }

    // Runs after every test function, even a failed one, as a second guard besides FaultAsked.
    void cleanup() { qunsetenv("QUILLMARK_FAKE_READER_FAULT"); }

    void faults_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<int>("delivered");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<QString>("failure");

        // The limit is the default one, except where the reader stalls: it
        // only has to give a loaded machine the time to start the reader.
        const int limit = LoadBudget::DefaultTimeLimitMs;
        QTest::newRow("no fault") << QByteArray() << 6 << limit << "";
        // The number after each fault names how many files go out before it, and each row's
        // expected delivery count matches that number.
        QTest::newRow("crash before the first file") << QByteArray("crash-after:0") << 0 << limit
                                                     << "the reader crashed (signal 11)";
        QTest::newRow("crash mid-group") << QByteArray("crash-after:2") << 2 << limit << "the reader crashed (signal 11)";
        QTest::newRow("failure exit mid-group") << QByteArray("exit-after:3") << 3 << limit
                                                << "the reader failed (exit status 3)";
        QTest::newRow("garbage first") << QByteArray("garbage-after:0") << 0 << limit
                                       << "the reader wrote something unreadable";
        QTest::newRow("garbage mid-group") << QByteArray("garbage-after:4") << 4 << limit
                                           << "the reader wrote something unreadable";
        QTest::newRow("lying length first") << QByteArray("lie-after:0") << 0 << limit << "the reader stopped early";
        QTest::newRow("lying length mid-group") << QByteArray("lie-after:5") << 5 << limit << "the reader stopped early";
        // With a 3000 ms limit, the failure text gives the limit in whole seconds, "3 s".
        QTest::newRow("stall mid-group") << QByteArray("stall-after:1") << 1 << 3000
                                         << "the load's time limit of 3 s was reached";
        QTest::newRow("a child left sleeping") << QByteArray("child-after:2") << 2 << 3000
                                               << "the load's time limit of 3 s was reached";
    }

    // Whatever goes wrong in the reader, the files it delivered whole count,
    // the others are not delivered, and the cause is given; a stall ends at
    // the time limit.
    void faults()
    {
        QFETCH(QByteArray, fault);
        QFETCH(int, delivered);
        QFETCH(int, limitMs);
        QFETCH(QString, failure);

        const FaultAsked asked(fault);
        const Delivered read = ReadThrough(FakeReader, archive_, names_, limitMs);
        // A row that expects any file also requires the archive to have been reported open; rows
        // expecting none leave that flag unchecked.
        QVERIFY(read.ArchiveOpened || delivered == 0);
        QCOMPARE(Shown(read.Files), Shown(FirstDelivered(delivered)));
        QCOMPARE(read.Failure, failure);
    }

#ifdef Q_OS_UNIX
    // Ending the reader ends what it started: a child that sleeps with the
    // reader's output open does not outlive the request.
    void childrenEndWithTheReader()
    {
        const FaultAsked asked("child-after:0");
        const Delivered read = ReadThrough(FakeReader, archive_, names_, 1500);
        // The 1500 ms limit ends the request while the child still sleeps, so a failure must be
        // reported.
        QVERIFY(!read.Failure.isEmpty());
        // No process is left whose command line names this test's archive.
        QProcess pgrep;
        // pgrep -f matches whole command lines, and the temporary archive path is unique to this
        // run, so empty output means no process naming it is left.
        pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), archive_});
        QVERIFY(pgrep.waitForFinished(5000));
        QCOMPARE(pgrep.readAllStandardOutput(), QByteArray());
    }
#endif

    // A reader that writes without end is stopped once its output passes the
    // load's byte budget, with the files it delivered before.
    void endlessOutputStopsAtTheBudget()
    {
        const FaultAsked asked("endless-after:2");
        // A 1 MiB byte budget is far above the 48 bytes two files take, so only the endless output
        // can exhaust it.
        const Delivered read = ReadThrough(FakeReader, archive_, names_, LoadBudget::DefaultTimeLimitMs, 1024 * 1024);
        QCOMPARE(Shown(read.Files), Shown(FirstDelivered(2)));
        // The expected text comes from a budget with the same byte limit but a different time
        // limit.
        QCOMPARE(read.Failure, LoadBudget(1000, 1024 * 1024).BudgetUsedUp());
    }

    // One deadline for the whole request, not one per file: a reader that
    // takes 400 ms before each of six files delivers at most three of them
    // within 1500 ms, and those in order.
    void oneTimeLimitPerRequest()
    {
        const FaultAsked asked("slow:4");
        const Delivered read = ReadThrough(FakeReader, archive_, names_, 1500);
        qsizetype delivered = 0;
        // Counts the leading delivered files, stopping at the first gap.
        while (delivered < qsizetype(read.Files.size()) && read.Files[size_t(delivered)])
            ++delivered;
        // At 400 ms each, files arrive near 400, 800 and 1200 ms. A fourth at 1600 ms falls past
        // the single 1500 ms deadline, while a per-file limit would let all six through.
        QVERIFY2(delivered <= 3, qPrintable(QStringLiteral("%1 files delivered").arg(delivered)));
        // Comparing with FirstDelivered also requires that no file follows the gap, so delivery
        // kept its order.
        QCOMPARE(Shown(read.Files), Shown(FirstDelivered(delivered)));
    }

    // One budget for a whole load: what one request spent is gone for the
    // next, and a load past its deadline starts no reader at all.
    void requestsShareTheBudget()
    {
        // 3 × 24 = 72 bytes. The first request spends 48 on files 0 and 1, leaving 24 for the
        // second.
        LoadBudget budget(LoadBudget::DefaultTimeLimitMs, 3 * bytes_.first().size());
        const ArchiveFiles first = ReadArchiveFiles(Reader, archive_, names_.mid(0, 2), budget);
        QCOMPARE(first.Failure, QString());
        const ArchiveFiles second = ReadArchiveFiles(Reader, archive_, names_.mid(2, 2), budget);
        // The remaining 24 bytes exactly cover file 2. File 3 would exceed them, so it is not
        // delivered and the budget failure is reported.
        QCOMPARE(Shown(DeliveredFrom(second).Files), Shown(Files{bytes_[2], std::nullopt}));
        QCOMPARE(second.Failure, budget.BudgetUsedUp());

        // A time limit of 0 ms means the deadline has already passed when the request begins.
        LoadBudget spent(0);
        const ArchiveFiles late = ReadArchiveFiles(Reader, archive_, names_, spent);
        QCOMPARE(late.Failure, spent.TimeLimitReached());
    }

    void readerCannotStart_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("cause");

        // Expected causes: a path that does not exist, and a path that exists but cannot be run.
        QTest::newRow("missing") << "missing" << "no such file";
        QTest::newRow("a folder") << "folder" << "not an executable file";
#ifdef Q_OS_UNIX
        QTest::newRow("not executable") << "plain file" << "not an executable file";
#endif
    }

    // An installation fault, given as the cause with the reader's path; the
    // archive is never read in this process instead.
    void readerCannotStart()
    {
        QFETCH(QString, layout);
        QFETCH(QString, cause);

        QTemporaryDir here;
        const QString program = ReaderProgramIn(here.path());
        // "missing" creates nothing at the program path; "folder" puts a directory there.
        if (layout == u"folder")
            QVERIFY(QDir().mkpath(program));
        if (layout == u"plain file") {
            QVERIFY(QFile::copy(Reader, program));
            // Keeps only owner read and write, with no execute bit, so the path names a file that
            // cannot be run.
            QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        const Delivered read = ReadThrough(program, archive_, names_);
        // The message quotes the program's path before the cause.
        QCOMPARE(read.Failure, QStringLiteral("cannot start \"%1\": %2").arg(program, cause));
        QCOMPARE(Shown(read.Files), Shown(FirstDelivered(0)));
    }

    // No archive, no reader needed: a missing archive is said as such.
    void missingArchiveNeedsNoReader()
    {
        // The reader path lies under a folder that does not exist, yet the failure names only the
        // missing archive. This shows the archive is checked before any reader is sought.
        const Delivered read = ReadThrough(ReaderProgramIn(dir_.filePath("none")), dir_.filePath("gone"), names_);
        QVERIFY(!read.ArchiveOpened);
        QCOMPARE(Shown(read.Files), Shown(FirstDelivered(0)));
        QCOMPARE(read.Failure, QStringLiteral("no such file"));
    }

    void readerProgramName()
    {
#ifdef Q_OS_WIN
        // The program name is appended to the folder, with ".exe" on Windows.
        QCOMPARE(ReaderProgramIn(QStringLiteral("C:/Quillmark")), QStringLiteral("C:/Quillmark/quillmark-reader.exe"));
#else
        QCOMPARE(ReaderProgramIn(QStringLiteral("/opt/q")), QStringLiteral("/opt/q/quillmark-reader"));
#endif
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("files");
        QTest::addColumn<QString>("flags");

        const QByteArray opened = StatusFrame(true);
        // A lone zero byte is the whole frame of a missing file, with no length after it.
        const QByteArray missing(1, '\0');
        const qint64 plenty = 1 << 20;
        // Builds a frame from a status byte followed by each value as eight little-endian bytes.
        auto numbers = [](char status, std::initializer_list<quint64> values) {
            QByteArray frame(1, status);
            for (const quint64 value : values) {
                char bytes[8];
                qToLittleEndian(value, bytes);
                frame.append(bytes, 8);
            }
            return frame;
        };
        // An empty stream is not malformed: nothing is delivered and the archive counts as not
        // opened.
        QTest::newRow("empty stream") << QByteArray() << plenty << false << "[(none)][(none)][(none)]" << "";
        QTest::newRow("archive not opened") << StatusFrame(false) << plenty << false << "[(none)][(none)][(none)]" << "";
        const QByteArray magic(ReaderStream::Magic, ReaderStream::MagicSize);
        // The magic alone is flagged, though an empty stream is not. Streams starting with the
        // older headers in the next two rows are rejected the same way.
        QTest::newRow("magic only") << magic << plenty << false << "[(none)][(none)][(none)]" << "malformed";
        QTest::newRow("the first stream") << QByteArray("QMR1\1") + Frame("a") << plenty << false
                                          << "[(none)][(none)][(none)]" << "malformed";
        QTest::newRow("the stream before checksums") << QByteArray("QMR2\1") + Frame("a") << plenty << false
                                                     << "[(none)][(none)][(none)]" << "malformed";
        // After the magic, only 0 and 1 are accepted as the archive status.
        QTest::newRow("archive status neither 0 nor 1") << magic + '\2' + Frame("a") << plenty << false
                                                        << "[(none)][(none)][(none)]" << "malformed";
        // Frame("") delivers an empty file, shown as "[]", which differs from one not delivered.
        QTest::newRow("all three") << opened + Frame("a") + Frame("") + Frame("c") << plenty << true << "[a][][c]" << "";
        QTest::newRow("missing in the middle") << opened + Frame("a") + missing + Frame("c") << plenty << true
                                               << "[a][(missing)][c]" << "";
        // Status 2 carries two numbers and prints as "damaged (0 of 265707 bytes)"; status 3
        // carries one and prints as "too large (70000000 bytes)".
        QTest::newRow("damaged and too large") << opened + numbers(2, {0, 265707}) + numbers(3, {70000000}) + Frame("c")
                                               << plenty << true
                                               << "[(damaged (0 of 265707 bytes))][(too large (70000000 bytes))][c]" << "";
        // A failed-check frame is the FileFailedCheck status byte followed by one byte naming the
        // check.
        const auto check = [](char which) { return QByteArray(1, ReaderStream::FileFailedCheck) + which; };
        QTest::newRow("failed checks") << opened + check(1) + check(3) + check(5) << plenty << true
                                       << "[(damaged (a sector fails its checksum))][(damaged (its MD5 differs from "
                                          "(attributes)))][(damaged ((attributes) cannot be read))]"
                                       << "";
        QTest::newRow("more failed checks") << opened + check(2) + check(4) + check(7) << plenty << true
                                            << "[(damaged (its CRC32 differs from (attributes)))][(damaged (no checksum "
                                               "for it in (attributes)))][(damaged (the archive's hash and block tables "
                                               "disagree))]"
                                            << "";
        QTest::newRow("a check that could not be made") << opened + Frame("a") + check(6) + Frame("c") << plenty << true
                                                        << "[a][(damaged (its checksums could not be verified))][c]"
                                                        << "";
        // Only check codes 1 to 7 are accepted; 8 and 0 are malformed. Nothing after the bad frame
        // counts, so "c" is lost as well.
        QTest::newRow("unknown check") << opened + Frame("a") + check(8) + Frame("c") << plenty << true
                                       << "[a][(none)][(none)]" << "malformed";
        QTest::newRow("check 0") << opened + check(0) << plenty << true << "[(none)][(none)][(none)]" << "malformed";
        // A stream cut short is not malformed: the cut file and those after it are simply not
        // delivered.
        QTest::newRow("stream ends before the check") << opened + Frame("a") + check(1).first(1) << plenty << true
                                                      << "[a][(none)][(none)]" << "";
        // Twelve bytes: the status byte, the first number's eight bytes and three of the second's.
        QTest::newRow("stream ends inside a damaged frame") << opened + numbers(2, {1, 2}).first(12) << plenty << true
                                                            << "[(none)][(none)][(none)]" << "";
        QTest::newRow("stream ends after one") << opened + Frame("a") << plenty << true << "[a][(none)][(none)]" << "";
        // Five bytes of Frame("bb"): the status byte and four of its eight length bytes.
        QTest::newRow("stream ends inside a length") << opened + Frame("a") + Frame("bb").first(5) << plenty << true
                                                     << "[a][(none)][(none)]" << "";
        QTest::newRow("length beyond the stream") << opened + FrameClaiming(3, "bb") << plenty << true
                                                  << "[(none)][(none)][(none)]" << "";
        // The decoder is given a 64-byte cap per file, so 65 is malformed while 64 is delivered.
        QTest::newRow("length above the cap") << opened + FrameClaiming(65, QByteArray(65, 'x')) << plenty << true
                                              << "[(none)][(none)][(none)]" << "malformed";
        // 2^63 is far above the cap and negative if read as a signed 64-bit number; it is flagged
        // like any length over the cap.
        QTest::newRow("length with its top bit set") << opened + FrameClaiming(quint64(1) << 63, "x") << plenty << true
                                                     << "[(none)][(none)][(none)]" << "malformed";
        QTest::newRow("length at the cap") << opened + FrameClaiming(64, QByteArray(64, 'x')) << plenty << true
                                           << "[" + QString(64, u'x') + "][(none)][(none)]" << "";
        QTest::newRow("unknown status byte") << opened + Frame("a") + QByteArray("\x07junk") + Frame("c") << plenty
                                             << true << "[a][(none)][(none)]" << "malformed";
        // Bytes after the third file are ignored without a flag, since only three files are asked
        // for.
        QTest::newRow("bytes after the last file") << opened + Frame("a") + Frame("b") + Frame("c") + "tail" << plenty
                                                   << true << "[a][b][c]" << "";
        // The budget counts file bytes, not frame bytes. "aaa" uses 3 of 5 and "bbb" would need 6,
        // so it and everything after it are dropped.
        QTest::newRow("the budget ends inside the second file") << opened + Frame("aaa") + Frame("bbb") + Frame("c")
                                                                << qint64(5) << true << "[aaa][(none)][(none)]"
                                                                << "over budget";
        // 3 + 2 + 0 = 5 bytes fit the budget exactly, so all three files are delivered.
        QTest::newRow("the budget holds exactly") << opened + Frame("aaa") + Frame("bb") + Frame("") << qint64(5)
                                                  << true << "[aaa][bb][]" << "";
    }

    // Taking the reader's stream apart: whatever comes before a fault counts,
    // nothing after it does (a cap of 64 bytes a file here).
    void decode()
    {
        QFETCH(QByteArray, stream);
        QFETCH(qint64, budget);
        QFETCH(bool, opened);
        QFETCH(QString, files);
        QFETCH(QString, flags);

        // Three requested files, a 64-byte cap per file and the row's byte budget.
        const ReaderOutput output = DecodeReaderOutput(stream, 3, 64, budget);
        QCOMPARE(output.ArchiveOpened, opened);
        QCOMPARE(Shown(output.Files), files);
        QStringList said;
        if (output.Malformed)
            said << QStringLiteral("malformed");
        if (output.OverBudget)
            said << QStringLiteral("over budget");
        // Flags join in a fixed order, "malformed" before "over budget"; an empty string means
        // neither was raised.
        QCOMPARE(said.join(u','), flags);
    }

    void request_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("names");

        QTest::newRow("nothing") << QByteArray() << "";
        // Each name ends in a NUL. The explicit lengths keep the embedded NULs that a plain C
        // string would stop at.
        QTest::newRow("one name") << QByteArray("natives.galaxy\0", 15) << "[natives.galaxy]";
        QTest::newRow("folders and bytes above 127")
            << QByteArray("GameData\\Abil.galaxy\0caf\xe9\0", 26) << "[GameData\\Abil.galaxy][caf\u00e9]";
        // Two NULs in a row give an empty name in its place, so positions still match the request.
        QTest::newRow("an empty name keeps its place") << QByteArray("a\0\0b\0", 5) << "[a][][b]";
        // Bytes after the last NUL form no name and are dropped.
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
