// libgit2 loaded when a repository is first read: a library that cannot be
// loaded, or is not libgit2, is named as the reason, and libgit2 itself
// gives every function the program calls.
#include "loading/gitlibrary.h"

#include "support/testmain.h"

#include <QLibrary>
#include <QTest>

class TestGitLibrary : public QObject
{
    Q_OBJECT

private slots:
    void resolve_data();
    void resolve();
};

void TestGitLibrary::resolve_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("problem"); // how the problem starts; empty when the functions are there

    QTest::newRow("libgit2") << "git2" << QString::fromLatin1(LIBGIT2_SOVERSION) << "";
    QTest::newRow("no such library") << "quillmark-no-such-library" << "" << "libgit2 cannot be loaded: ";
    // zlib is always at hand, since Qt needs it.
    QTest::newRow("another library") << "z" << "1" << "\"";
}

void TestGitLibrary::resolve()
{
    QFETCH(QString, name);
    QFETCH(QString, version);
    QFETCH(QString, problem);
    QLibrary library(name, version);
    QString said;
    const std::optional<GitApi> api = ResolveGitApi(library, said);
    QCOMPARE(api.has_value(), problem.isEmpty());
    if (!api) {
        QVERIFY2(said.startsWith(problem), qPrintable(said));
        if (problem == u"\"")
            QVERIFY2(said.contains(QStringLiteral("is no libgit2: it lacks git_libgit2_init, ")), qPrintable(said));
        return;
    }
    QCOMPARE(said, QString());
    // The functions are libgit2's own: it starts, and a repository that is
    // not there is refused with its message.
    QVERIFY(api->libgit2_init() > 0);
    git_repository *repository = nullptr;
    QVERIFY(api->repository_open_ext(&repository, "/quillmark-no-such-folder", GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) < 0);
    QVERIFY(api->error_last() && api->error_last()->message);
    QVERIFY(api->libgit2_shutdown() >= 0);
}

QUILLMARK_TEST(TestGitLibrary)
#include "tst_gitlibrary.moc"
