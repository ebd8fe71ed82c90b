// libFuzzer target: damaged objects in a data folder's git repository. A
// small history of three builds is written once, twice over: with loose
// objects, and packed as a clone holds them. Each input damages one file of
// one of them, then the history is listed and every group of every version
// read, then the program's own road is taken: the source resolved, every
// version's groups loaded and the since-index built. Whatever the damage,
// the reading ends (no loop, no crash), every group gives one entry per
// name, and a read that stops early says why.
//
// Input: byte 0 picks the repository (high bit: the packed one) and the file
// (the rest: a loose object, or the pack or its index); byte 1 the damage:
//   0  the object's content replaced by the rest, deflated (a loose object
//      whose header or size lies)
//   1  the file replaced by the rest
//   2  the rest XORed into the file from the offset in bytes 2-3
//   3  the file cut at the offset in bytes 2-3
#include "browser/sinceindex.h"
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "loading/gitrepository.h"
#include "loading/grouploading.h"
#include "loading/source.h"

#include "support/gitfixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

GitFiles Build(const QByteArray &label)
{
    const QString t = QStringLiteral("mods/core.sc2mod/base.sc2data/TriggerLibs/");
    return {{QStringLiteral("mods/core.sc2mod/base.sc2data/BuildId.txt"), label + "\n"},
            {t + "natives.galaxy", "native void N" + label + " (int a);\r\nconst int c_" + label + " = 1;\r\n"},
            {t + "NativeLib_h.galaxy", "void L" + label + " ();\r\n"},
            {t + "NativeLib.galaxy", "void L" + label + " () {\r\n}\r\n"},
            {t + "GameData/GameDataAllNatives.galaxy",
             "include \"TriggerLibs/GameData/Unit.galaxy\"\r\ninclude \"TriggerLibs/GameData/Abil.galaxy\"\r\n"},
            {t + "GameData/Unit.galaxy", "const int c_unit" + label + " = 2;\r\n"},
            {t + "GameData/Abil.galaxy", "const int c_abil" + label + " = 3;\r\n"}};
}

// One repository written once, and the files an input may damage, with their
// bytes as written.
struct Subject
{
    QString Folder;
    QStringList Files;
    QList<QByteArray> Pristine;
};

Subject MakeSubject(const QString &folder, bool packed)
{
    Subject subject{folder, {}, {}};
    {
        GitFixture fixture(folder, true);
        Require(!fixture.Commit(Build("B1"), 1577880000).isEmpty());
        Require(!fixture.Commit(Build("B2"), 1577966400).isEmpty());
        Require(!fixture.Commit(Build("B3"), 1578052800).isEmpty());
        Require(!packed || fixture.Pack());
    }
    QDirIterator objects(folder + QStringLiteral("/objects"), QDir::Files, QDirIterator::Subdirectories);
    while (objects.hasNext())
        subject.Files << objects.next();
    subject.Files.sort();
    Require(!subject.Files.isEmpty());
    for (const QString &path : subject.Files) {
        QFile file(path);
        Require(file.open(QIODevice::ReadOnly));
        subject.Pristine << file.readAll();
        Require(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    return subject;
}

struct Subjects
{
    QTemporaryDir Root;
    QString Logs = Root.filePath(QStringLiteral("logs"));
    bool LogsMade = QDir().mkpath(Logs);
    Subject Loose = MakeSubject(Root.filePath(QStringLiteral("loose.git")), false);
    Subject Packed = MakeSubject(Root.filePath(QStringLiteral("packed.git")), true);
};

Subjects &TheSubjects()
{
    static Subjects subjects;
    return subjects;
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
}

QByteArray Damaged(const QByteArray &pristine, int damage, const QByteArray &rest)
{
    const int offset = rest.size() >= 2 ? (uint8_t(rest[0]) | uint8_t(rest[1]) << 8) : 0;
    switch (damage) {
    case 0: return qCompress(rest).mid(4); // qCompress puts the length first
    case 1: return rest;
    case 2: {
        QByteArray bytes = pristine;
        for (qsizetype i = 2; i < rest.size() && !bytes.isEmpty(); ++i)
            bytes[(offset + i - 2) % bytes.size()] = char(bytes[(offset + i - 2) % bytes.size()] ^ rest[i]);
        return bytes;
    }
    default: return pristine.left(offset % (pristine.size() + 1));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    Subject &subject = data[0] & 0x80 ? TheSubjects().Packed : TheSubjects().Loose;
    const qsizetype target = (data[0] & 0x7f) % subject.Files.size();
    const QByteArray rest(reinterpret_cast<const char *>(data) + 2, qsizetype(size) - 2);
    WriteFile(subject.Files[target], Damaged(subject.Pristine[target], data[1] % 4, rest));

    {
        const GitRepository repository = GitRepository::Open(subject.Folder);
        const RepositoryVersions listed = repository.Versions();
        QStringList labels;
        for (const RepositoryVersion &version : listed.Versions)
            labels << version.Label;
        // Objects are checked against their ids: damage may cut the history
        // short, with a reason, but never alters it.
        if (repository.Status() == RepositoryStatus::Usable && listed.Failure.isEmpty())
            Require(labels == QStringList({"B1", "B2", "B3"}));
        Require(labels.isEmpty() || labels.last() == u"B3");
        const QString triggerLibs = QStringLiteral("mods/core.sc2mod/base.sc2data/TriggerLibs/");
        for (const RepositoryVersion &version : listed.Versions) {
            const GitFiles written = Build(version.Label.toUtf8());
            for (int n = 0; n < GroupCount; ++n) {
                const RepositoryGroup group = repository.ReadGroupFiles(version.Commit, n);
                Require(group.Files.size() == group.Names.size());
                // Every file is there: one not read must come with the damage
                // met, or with the size a damaged pack claims for it.
                for (qsizetype i = 0; i < group.Names.size(); ++i) {
                    const FileBytes &file = group.Files[i];
                    if (file.Read())
                        Require(file.Bytes == written.value(triggerLibs + group.Names[i]));
                    else if (file.Problem == ReadProblem::TooLarge)
                        Require(file.Size > MaxDataFileBytes);
                    else
                        Require(file.Problem == ReadProblem::Unreadable && !group.Failure.isEmpty());
                }
            }
        }
    }
    {
        const auto resolved = ResolveSource(subject.Folder);
        if (const Source *source = std::get_if<Source>(&resolved)) {
            for (const SourceVersion &version : source->Versions) {
                for (int n = 0; n < GroupCount; ++n) {
                    GFile group(GroupName(n));
                    const GroupLoadResult result = LoadGroup(group, n, version.Files, {{}, TheSubjects().Logs}, {});
                    // Every build holds every file it names: one not read is a failure said.
                    Require(result.FilesMissing.isEmpty() || result.Failure);
                }
            }
        }
        const SinceIndexBuilt built = BuildSinceIndex(subject.Folder, {});
        Require(built.Index.has_value() != !built.Failure.isEmpty());
    }
    WriteFile(subject.Files[target], subject.Pristine[target]);
    return 0;
}
