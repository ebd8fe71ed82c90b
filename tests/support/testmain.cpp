/*
 * Holds the list of registered test factories and runs them. The class filter is taken from argv
 * first. Then each factory makes a fresh object for qExec, with the reset hook run before each
 * one.
 */
#include "support/testmain.h"

#include <QTest>

std::vector<TestFactory> &RegisteredTests()
{
    // Being a function-local static, the vector is built on first use, so static registrations in
    // other files find it ready whatever order they initialise in.
    static std::vector<TestFactory> tests;
    return tests;
}

int RunRegisteredTests(int argc, char **argv, const std::function<void()> &reset)
{
    // "tst_x ClassName [test functions and options]" runs that class only.
    QString only;
    std::vector<char *> args(argv, argv + argc);
    // An argument starting with '-' is an option and one holding ':' names a function with a data
    // tag, so neither is tried as a class name.
    if (argc > 1 && argv[1][0] != '-' && !QByteArray(argv[1]).contains(':')) {
        for (const TestFactory &make : RegisteredTests()) {
            // Each candidate object is made only to read its class name, and is destroyed at once.
            if (QByteArray(make()->metaObject()->className()) == argv[1]) {
                only = QString::fromLocal8Bit(argv[1]);
                args.erase(args.begin() + 1);
                break;
            }
        }
    }
    int failures = 0;
    for (const TestFactory &make : RegisteredTests()) {
        if (reset)
            reset();
        // reset runs even for classes the filter then skips, because it comes before the name
        // check.
        std::unique_ptr<QObject> test = make();
        if (!only.isEmpty() && only != QLatin1String(test->metaObject()->className()))
            continue;
        failures += QTest::qExec(test.get(), int(args.size()), args.data());
    }
    // qExec results are summed; any non-zero total gives exit status 1.
    return failures == 0 ? 0 : 1;
}
