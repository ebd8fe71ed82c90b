#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

// Lets one test executable hold several Qt Test classes, each in a file of its
// own: a file registers its class with QUILLMARK_TEST(Class), and the shared
// main runs every registered class in turn.
using TestFactory = std::function<std::unique_ptr<QObject>()>;
std::vector<TestFactory> &RegisteredTests();

struct TestRegistration
{
    explicit TestRegistration(TestFactory factory) { RegisteredTests().push_back(std::move(factory)); }
};

#define QUILLMARK_TEST(Class) \
    static const TestRegistration registration_##Class([] { return std::unique_ptr<QObject>(new Class); });

// Runs every registered class, each after reset (when given) has put the
// program back to its load state; with a class name as the first argument,
// that class alone. 0 when all passed.
int RunRegisteredTests(int argc, char **argv, const std::function<void()> &reset = {});
