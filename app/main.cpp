#include "app/application.h"
#include "app/desktopplatform.h"
#include "app/globals.h"

int main(int argc, char **argv)
{
    QuillmarkApplication app(argc, argv);
    ResetGlobals();
    DesktopPlatform platform;
    return RunProgram(app, platform);
}
