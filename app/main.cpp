#include "app/application.h"
#include "app/desktopplatform.h"
#include "app/globals.h"
#include "app/storage.h"

int main(int argc, char **argv)
{
    QuillmarkApplication app(argc, argv);
    // Names the user's configuration and data folders of an installed copy.
    QCoreApplication::setApplicationName(QStringLiteral("quillmark"));
    ResetGlobals();
    UseStorageFolders(StorageFoldersOfThisRun());
    DesktopPlatform platform;
    return RunProgram(app, platform);
}
