#include "gamefolder/gamedir.h"

#include "gamefolder/registry.h"
#include "settings/settings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

const QString RegistryKeyWow64 = QStringLiteral("SOFTWARE\\Wow6432Node\\Blizzard Entertainment\\StarCraft II Retail");
const QString RegistryKeyNative = QStringLiteral("SOFTWARE\\Blizzard Entertainment\\StarCraft II Retail");
const QString InstallPathValue = QStringLiteral("InstallPath");

const QString NoGameDirMessage = QStringLiteral("Couldn't detect starcraft 2 directory. Please choose it manually");
const QString ChooseFolderTitle = QStringLiteral("Select directory...");

namespace {

const QString GameExecutable = QStringLiteral("StarCraft II.exe");
const QString SectionSC2 = QStringLiteral("SC2");

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Patch folders are named "Base" + build number. Comparing digit runs by their
// value keeps Base99999 before Base100000, so the newest build stays last;
// letters compare without regard to case, as the game's file system lists them.
int ComparePatchNames(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && IsDigit(a[ei]))
                ++ei;
            while (ej < b.size() && IsDigit(b[ej]))
                ++ej;
            // Leading zeros do not change a number's value.
            qsizetype si = i;
            qsizetype sj = j;
            while (si + 1 < ei && a[si] == u'0')
                ++si;
            while (sj + 1 < ej && b[sj] == u'0')
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            for (qsizetype k = 0; k < ei - si; ++k) {
                if (a[si + k] != b[sj + k])
                    return a[si + k] < b[sj + k] ? -1 : 1;
            }
            i = ei;
            j = ej;
            continue;
        }
        const char16_t ca = a[i].toUpper().unicode();
        const char16_t cb = b[j].toUpper().unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Names equal but for case or leading zeros still get a fixed order.
    return QString::compare(a, b, Qt::CaseSensitive);
}

} // namespace

GameDirFound LookUpGameDir(IniFile &settings, RegistryReader &registry)
{
    if (settings.ValueExists(SectionSC2, QStringLiteral("CustomPath")))
        return {settings.ReadString(SectionSC2, QStringLiteral("CustomPath"), QString()), 2};
    return GameDirFromRegistry(registry);
}

GameDirFound GameDirFromRegistry(RegistryReader &registry)
{
    // The second location counts only when the first key is missing, even if
    // the first one lacks the value.
    QString key;
    if (registry.RegistryKeyExists(RegistryKeyWow64))
        key = RegistryKeyWow64;
    else if (registry.RegistryKeyExists(RegistryKeyNative))
        key = RegistryKeyNative;
    if (key.isEmpty())
        return {};
    return {registry.RegistryReadText(key, InstallPathValue), 1};
}

bool GameDirIsValid(const QString &dir, int source)
{
    return source != 0 && HoldsGameExecutable(dir);
}

bool HoldsGameExecutable(const QString &folder)
{
    // An empty folder would test the current directory instead.
    if (folder.isEmpty())
        return false;
    // QFileInfo follows links, so a link counts only when its target is a file.
    return QFileInfo(folder + GameExecutable).isFile();
}

QStringList FindPatchFolders(const QString &gameDir)
{
    const QDir versions(gameDir + QStringLiteral("Versions") + QDir::separator());
    // Without QDir::Hidden, hidden entries are left out; Dirs keeps links to folders.
    const QStringList entries = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    QStringList folders;
    for (const QString &name : entries) {
        if (name.startsWith(QStringLiteral("Base"), Qt::CaseInsensitive))
            folders.append(name);
    }
    std::sort(folders.begin(), folders.end(),
              [](const QString &a, const QString &b) { return ComparePatchNames(a, b) < 0; });
    return folders;
}

int ChoosePatchPosition(const QStringList &folders, IniFile &settings)
{
    int position = -1;
    if (settings.ValueExists(SectionSC2, QStringLiteral("PatchVersion"))) {
        const QString stored = settings.ReadString(SectionSC2, QStringLiteral("PatchVersion"), QString());
        position = int(folders.indexOf(stored));
    }
    if (position == -1)
        position = int(folders.size()) - 1;
    return position;
}

QString VersionPathFor(const QString &folderName)
{
    return QStringLiteral("Versions") + QDir::separator() + folderName + QDir::separator();
}
