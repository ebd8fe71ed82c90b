/*
 * Loads libgit2 at run time and fills a table of its function pointers. ResolveGitApi loads a
 * given library and resolves every listed symbol, collecting all the missing names so that one
 * message reports them together. Load picks the library by the version the program was built
 * against, and on Windows falls back to a name carrying that version. Loaded keeps the result in a
 * function-local static, so the library is opened at most once per process. LoadGitApi hands out
 * the table or the stored problem, while Git assumes success and only asserts it.
 */
#include "loading/gitlibrary.h"

#include <QLibrary>
#include <QStringList>

namespace {

// The outcome of the single load: Api is usable only when Loaded is true, and otherwise Problem
// holds the reason.
struct LoadedApi
{
    GitApi Api{};
    bool Loaded = false;
    QString Problem;
};

// Resolves one symbol into function, cast to its pointer type; a missing symbol leaves function
// null and is only noted, so resolving goes on and every absent name gets reported.
template <typename Function>
void Resolve(QLibrary &library, const char *symbol, Function &function, QStringList &missing)
{
    function = reinterpret_cast<Function>(library.resolve(symbol));
    if (!function)
        missing << QString::fromLatin1(symbol);
}

} // namespace

std::optional<GitApi> ResolveGitApi(QLibrary &library, QString &problem)
{
    // load also succeeds when the library is already loaded, so on Windows a library that Load has
    // already loaded passes here too.
    if (!library.load()) {
        problem = QStringLiteral("libgit2 cannot be loaded: %1").arg(library.errorString());
        return std::nullopt;
    }
    GitApi g{};
    QStringList missing;
    Resolve(library, "git_libgit2_init", g.libgit2_init, missing);
    Resolve(library, "git_libgit2_shutdown", g.libgit2_shutdown, missing);
    Resolve(library, "git_libgit2_opts", g.libgit2_opts, missing);
    Resolve(library, "git_error_last", g.error_last, missing);
    Resolve(library, "git_repository_open_ext", g.repository_open_ext, missing);
    Resolve(library, "git_repository_free", g.repository_free, missing);
    Resolve(library, "git_repository_is_bare", g.repository_is_bare, missing);
    Resolve(library, "git_repository_is_shallow", g.repository_is_shallow, missing);
    Resolve(library, "git_repository_path", g.repository_path, missing);
    Resolve(library, "git_repository_workdir", g.repository_workdir, missing);
    Resolve(library, "git_repository_commondir", g.repository_commondir, missing);
    Resolve(library, "git_repository_odb", g.repository_odb, missing);
    Resolve(library, "git_reference_name_to_id", g.reference_name_to_id, missing);
    Resolve(library, "git_odb_open", g.odb_open, missing);
    Resolve(library, "git_odb_read_header", g.odb_read_header, missing);
    Resolve(library, "git_odb_read", g.odb_read, missing);
    Resolve(library, "git_odb_object_data", g.odb_object_data, missing);
    Resolve(library, "git_odb_object_size", g.odb_object_size, missing);
    Resolve(library, "git_odb_object_type", g.odb_object_type, missing);
    Resolve(library, "git_odb_object_free", g.odb_object_free, missing);
    Resolve(library, "git_odb_free", g.odb_free, missing);
    Resolve(library, "git_object_type2string", g.object_type2string, missing);
    Resolve(library, "git_commit_lookup", g.commit_lookup, missing);
    Resolve(library, "git_commit_free", g.commit_free, missing);
    Resolve(library, "git_commit_author", g.commit_author, missing);
    Resolve(library, "git_commit_tree_id", g.commit_tree_id, missing);
    Resolve(library, "git_commit_parentcount", g.commit_parentcount, missing);
    Resolve(library, "git_commit_parent_id", g.commit_parent_id, missing);
    Resolve(library, "git_tree_lookup", g.tree_lookup, missing);
    Resolve(library, "git_tree_free", g.tree_free, missing);
    Resolve(library, "git_tree_entrycount", g.tree_entrycount, missing);
    Resolve(library, "git_tree_entry_byname", g.tree_entry_byname, missing);
    Resolve(library, "git_tree_entry_byindex", g.tree_entry_byindex, missing);
    Resolve(library, "git_tree_entry_name", g.tree_entry_name, missing);
    Resolve(library, "git_tree_entry_id", g.tree_entry_id, missing);
    Resolve(library, "git_tree_entry_type", g.tree_entry_type, missing);
    Resolve(library, "git_tree_entry_filemode", g.tree_entry_filemode, missing);
    // Any missing symbol rejects the whole library, so a caller of Git() never meets a half-filled
    // table.
    if (!missing.isEmpty()) {
        problem = QStringLiteral("\"%1\" is no libgit2: it lacks %2").arg(library.fileName(), missing.join(u", "));
        return std::nullopt;
    }
    return g;
}

namespace {

LoadedApi Load()
{
    LoadedApi loaded;
    // The library of the version the program was built against: its
    // functions are called with that version's types.
    QLibrary library(QStringLiteral("git2"), QStringLiteral(LIBGIT2_SOVERSION));
#ifdef Q_OS_WIN
    // Windows ignores the version: MinGW builds name it with one, others not.
    if (!library.load())
        library.setFileName(QStringLiteral("libgit2-" LIBGIT2_SOVERSION));
#endif
    // Kept loaded for the life of the process, as a linked library would be:
    // a QLibrary going away leaves its library loaded.
    if (auto api = ResolveGitApi(library, loaded.Problem)) {
        loaded.Api = *api;
        loaded.Loaded = true;
    }
    return loaded;
}

const LoadedApi &Loaded()
{
    // Loaded once, by whichever thread comes first; never changed after.
    static const LoadedApi loaded = Load();
    return loaded;
}

} // namespace

const GitApi *LoadGitApi(QString *problem)
{
    const LoadedApi &loaded = Loaded();
    // problem is optional and is written only on failure, so a caller's earlier text stays when
    // the load succeeded.
    if (!loaded.Loaded && problem)
        *problem = loaded.Problem;
    // The pointer refers into the static, so it stays valid for the life of the process.
    return loaded.Loaded ? &loaded.Api : nullptr;
}

const GitApi &Git()
{
    const LoadedApi &loaded = Loaded();
    // This is a debug-build check only: without assertions, a failed load returns the
    // value-initialised table, whose pointers are all null.
    Q_ASSERT(loaded.Loaded);
    return loaded.Api;
}
