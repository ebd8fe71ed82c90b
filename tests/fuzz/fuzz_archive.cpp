// libFuzzer target: the fuzzer's bytes as an archive file, read through
// ReadArchiveFile under the names the game's files have. Whatever the bytes,
// the reader must return with the marker line on top, the old lines kept when
// it reports failure, and no line holding a line break or a NUL.
#include "sources/archive.h"
#include "sources/textlines.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

// StormLib is not built with the sanitizers; only its calls into the C
// library are checked, and StormLib 9.22 overruns its own buffers there in
// two places (kept under tests/fuzz/stormlib/). Those two functions, and no
// other frame, are suppressed, as in tests/sanitizers/asan.supp.
extern "C" const char *__asan_default_suppressions()
{
    return "interceptor_via_fun:LoadBetTable\n"
           "interceptor_via_fun:AllocateSectorOffsets\n";
}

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
    QFile file(ArchivePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    static const QString names[] = {
        QStringLiteral("Mods\\Core.SC2Mod\\Base.SC2Data\\TriggerLibs\\natives.galaxy"),
        QStringLiteral("Mods\\Core.SC2Mod\\Base.SC2Data\\TriggerLibs\\GameData\\Abil.galaxy"),
        QStringLiteral("natives.galaxy"),
    };
    const QStringList old = {QStringLiteral("old line")};
    for (const QString &name : names) {
        QStringList target = old;
        const bool opened = ReadArchiveFile(target, ArchivePath(), name);
        Check(!target.isEmpty() && target.first() == MarkerLine(name));
        if (!opened) {
            Check(target.mid(1) == old);
            continue;
        }
        for (qsizetype i = 1; i < target.size(); ++i) {
            const QString &line = target[i];
            Check(!line.contains(u'\r') && !line.contains(u'\n') && !line.contains(QChar(u'\0')));
        }
    }
    return 0;
}
