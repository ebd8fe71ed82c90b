#include "app/application.h"
#include "app/desktopplatform.h"
#include "app/globals.h"
#include "app/storage.h"

#include <QDir>

int main(int argc, char **argv)
{
    QuillmarkApplication app(argc, argv);
    // Names the user's configuration and data folders of an installed copy.
    QCoreApplication::setApplicationName(QStringLiteral("quillmark"));
    ResetGlobals();
    // Taken before anything else: a relative path on the command line means
    // the folder the user started the program in.
    const QString startFolder = QDir::currentPath();
    UseStorageFolders(StorageFoldersOfThisRun(), startFolder);
    DesktopPlatform platform;
    return RunProgram(app, platform, startFolder);
}
