#pragma once

#include <QString>

#include <git2.h>

#include <optional>

class QLibrary;

// libgit2's functions as this program calls them. The library is loaded
// when a repository is first read rather than linked: it brings TLS, SSH
// and Kerberos libraries with it whose loading every start of the program
// and its tools would pay, while most sources lie in no repository.
struct GitApi
{
    decltype(&::git_libgit2_init) libgit2_init;
    decltype(&::git_libgit2_shutdown) libgit2_shutdown;
    decltype(&::git_libgit2_opts) libgit2_opts;
    decltype(&::git_error_last) error_last;
    decltype(&::git_repository_open_ext) repository_open_ext;
    decltype(&::git_repository_free) repository_free;
    decltype(&::git_repository_is_bare) repository_is_bare;
    decltype(&::git_repository_is_shallow) repository_is_shallow;
    decltype(&::git_repository_path) repository_path;
    decltype(&::git_repository_workdir) repository_workdir;
    decltype(&::git_repository_commondir) repository_commondir;
    decltype(&::git_repository_odb) repository_odb;
    decltype(&::git_reference_name_to_id) reference_name_to_id;
    decltype(&::git_odb_open) odb_open;
    decltype(&::git_odb_read_header) odb_read_header;
    decltype(&::git_odb_read) odb_read;
    decltype(&::git_odb_object_data) odb_object_data;
    decltype(&::git_odb_object_size) odb_object_size;
    decltype(&::git_odb_object_type) odb_object_type;
    decltype(&::git_odb_object_free) odb_object_free;
    decltype(&::git_odb_free) odb_free;
    decltype(&::git_object_type2string) object_type2string;
    decltype(&::git_commit_lookup) commit_lookup;
    decltype(&::git_commit_free) commit_free;
    decltype(&::git_commit_author) commit_author;
    decltype(&::git_commit_tree_id) commit_tree_id;
    decltype(&::git_commit_parentcount) commit_parentcount;
    decltype(&::git_commit_parent_id) commit_parent_id;
    decltype(&::git_tree_lookup) tree_lookup;
    decltype(&::git_tree_free) tree_free;
    decltype(&::git_tree_entrycount) tree_entrycount;
    decltype(&::git_tree_entry_byname) tree_entry_byname;
    decltype(&::git_tree_entry_byindex) tree_entry_byindex;
    decltype(&::git_tree_entry_name) tree_entry_name;
    decltype(&::git_tree_entry_id) tree_entry_id;
    decltype(&::git_tree_entry_type) tree_entry_type;
    decltype(&::git_tree_entry_filemode) tree_entry_filemode;
};

// The functions of library, loaded unless it is; nothing when it cannot be
// loaded or lacks one of them, and then problem says why.
std::optional<GitApi> ResolveGitApi(QLibrary &library, QString &problem);

// The functions of the libgit2 the program was built against, loaded on the
// first call; null when it cannot be loaded, and then problem says why.
const GitApi *LoadGitApi(QString *problem = nullptr);

// The functions of a library already loaded: only for code that runs after
// LoadGitApi succeeded.
const GitApi &Git();
