#include "settings/storagefolders.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

const QString SettingsFileName = QStringLiteral("settings.ini");

QString FileIn(const QString &folder, const QString &name)
{
    QString path = QDir::toNativeSeparators(folder);
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path + name;
}

} // namespace

StorageFolders ChooseStorageFolders(const QString &exeDir,
                                    const std::function<bool(const QString &folder)> &canWrite,
                                    const QString &configFolder, const QString &dataFolder)
{
    const QString besideProgram = FileIn(exeDir, SettingsFileName);
    // An existing file wins even in a read-only folder: the user set it up
    // there on purpose, and its write errors are then worth seeing.
    if (QFileInfo::exists(besideProgram) || canWrite(exeDir))
        return {besideProgram, QString()};
    return {FileIn(configFolder, SettingsFileName), QDir::toNativeSeparators(dataFolder)};
}

bool FolderAcceptsFiles(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(FileIn(folder, QStringLiteral(".quillmark-probe-XXXXXX")));
    return probe.open();
}
