// libFuzzer target: the fuzzer's bytes as an archive file, read in this
// process by the reading half of quillmark-reader under the names the game's
// files have, and as the reader's output stream taken apart by the program.
// Whatever the bytes, the reading hands out each name once, in order, each
// bounded by the cap, and only after the archive opened, and each outcome
// goes through the stream unchanged; the stream gives one entry per name,
// none beyond the cap.
#include "loading/readerchannel.h"
#include "reader/archivereading.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

// StormLib is not built with the sanitizers; only its calls into the C
// library are checked. Where StormLib 9.22 overruns its own buffers through
// them (the archives under tests/fuzz/stormlib/), the report names StormLib
// and tests/fuzz/run.sh counts it as StormLib's: nothing is suppressed here,
// since a suppressed overrun goes on to spoil the heap, and a later free in
// our own code would then take the blame.

namespace {

const QString &ArchivePath()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("patch.SC2Archive"));
    return path;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QFile file(ArchivePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(bytes);
    file.close();

    static const std::vector<std::string> names = {
        "Mods\\Core.SC2Mod\\Base.SC2Data\\TriggerLibs\\natives.galaxy",
        "Mods\\Core.SC2Mod\\Base.SC2Data\\TriggerLibs\\GameData\\Abil.galaxy",
        "natives.galaxy",
    };
    // StormLib 9.22 aborts or overruns on damaged HET and BET tables (the
    // stored crashers under tests/fuzz/stormlib/) and loops for good on
    // damaged bzip2 data. In the program the reader's process and its time
    // limit contain that; here it would end every run within seconds. Inputs
    // that hold either table's signature or a bzip2 stream's stop before
    // StormLib (tst_archive reads such archives through the real reader).
    if (bytes.contains(QByteArrayView("HET\x1a", 4)) || bytes.contains(QByteArrayView("BET\x1a", 4))
        || bytes.contains(QByteArrayView("BZh", 3)))
        return 0;
    bool announced = false;
    std::size_t next = 0;
    const bool opened = ReadArchiveEntries(
        ArchivePath().toStdString(), names,
        {[&] {
             Check(!announced);
             announced = true;
         },
         [&](std::size_t index, const EntryRead &read) {
             Check(announced && index == next++);
             Check(std::int64_t(read.Bytes.size()) <= ReaderStream::MaxFileBytes);
             // Bytes go out only for a file read whole, at the size the archive gives it.
             Check(read.State == EntryRead::Status::Delivered || read.Bytes.empty());
             Check(read.State != EntryRead::Status::Delivered || read.Bytes.size() == read.Size);
             // A file that failed a check says which, and its frame reads
             // back as the same outcome.
             Check(read.State != EntryRead::Status::FailedCheck
                   || (char(read.Failed) >= 1 && char(read.Failed) <= ReaderStream::LastCheck));
             const ReaderOutput back =
                 DecodeReaderOutput(QByteArray::fromStdString(ArchiveStatusFrame(true) + FileFrame(read)), 1,
                                    ReaderStream::MaxFileBytes, ReaderStream::MaxFileBytes);
             Check(!back.Malformed && back.Files.size() == 1);
             Check((back.Files[0].Status == SourceFile::State::Read) == (read.State == EntryRead::Status::Delivered));
             Check((back.Files[0].Status == SourceFile::State::Damaged)
                   == (read.State == EntryRead::Status::Damaged || read.State == EntryRead::Status::FailedCheck));
         }});
    Check(opened == announced);
    Check(next == (opened ? names.size() : 0));

    const ReaderOutput output = DecodeReaderOutput(bytes, qsizetype(names.size()), 1024, 2048);
    Check(output.Files.size() == names.size());
    qsizetype delivered = 0;
    for (const SourceFile &file : output.Files) {
        Check(file.Status == SourceFile::State::Read || file.Bytes.isEmpty());
        Check(file.Status == SourceFile::State::NotRead || output.ArchiveOpened);
        Check(file.Bytes.size() <= 1024);
        delivered += file.Bytes.size();
    }
    Check(delivered <= 2048);
    return 0;
}
