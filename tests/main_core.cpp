// Entry of the headless test executables: runs every registered test class.
#include "support/testmain.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return RunRegisteredTests(argc, argv);
}
