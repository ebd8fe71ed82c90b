// Entry of the window tests: the program's own application object, so that
// errors escaping a handler reach the same boundary as in the program.
#include "support/testmain.h"

#include "app/application.h"
#include "app/globals.h"

#include <QTest>

int main(int argc, char **argv)
{
    QuillmarkApplication app(argc, argv);
    int failures = 0;
    for (const TestFactory &make : RegisteredTests()) {
        ResetGlobals();
        std::unique_ptr<QObject> test = make();
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
