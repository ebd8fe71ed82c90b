/*
 * Picks where the settings file and the work folder go: the executable's own folder when
 * settings.ini already stands there or the folder belongs to a build tree, else the given config
 * and data folders, each turned to native separators.
 */
#include "settings/storagefolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString SettingsFileName = QStringLiteral("settings.ini");
const QString BuildTreeMark = QStringLiteral("CMakeCache.txt");

QString FileIn(const QString &folder, const QString &name)
{
    QString path = QDir::toNativeSeparators(folder);
    // A separator is added only when missing, so "C:/app/" and "C:/app" both give
    // "C:\app\settings.ini" on Windows.
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path + name;
}

bool InBuildTree(const QString &exeDir)
{
    const QDir folder(exeDir);
    return QFileInfo::exists(folder.filePath(BuildTreeMark)) || QFileInfo::exists(folder.filePath(QStringLiteral("../") + BuildTreeMark));
}

} // namespace

StorageFolders ChooseStorageFolders(const QString &exeDir, const QString &configFolder, const QString &dataFolder)
{
    const QString besideProgram = FileIn(exeDir, SettingsFileName);
    if (QFileInfo::exists(besideProgram) || InBuildTree(exeDir))
        return {besideProgram, QString()};
    return {FileIn(configFolder, SettingsFileName), QDir::toNativeSeparators(dataFolder)};
}
