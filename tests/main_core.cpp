// Entry of the headless test executables: runs every registered test class.
#include "support/testmain.h"

#include "app/globals.h"

#include <QCoreApplication>
#include <QTest>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    for (const TestFactory &make : RegisteredTests()) {
        ResetGlobals();
        std::unique_ptr<QObject> test = make();
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
