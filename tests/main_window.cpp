// Entry of the window tests: the program's own application object, so that
// errors escaping a handler reach the same boundary as in the program.
#include "support/testmain.h"

#include "app/application.h"
#include "app/globals.h"

int main(int argc, char **argv)
{
    QuillmarkApplication app(argc, argv);
    return RunRegisteredTests(argc, argv, ResetGlobals);
}
