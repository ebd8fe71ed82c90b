/*
 * Looks names up in folders ignoring case: the exact name is tried first, and otherwise an index
 * of the folder's entries keyed by lower-cased name. Indexes are cached per folder in one of three
 * maps, chosen by the kind of entry wanted, so a single PathLookup lists a folder at most once for
 * each kind. The free functions create a fresh PathLookup for every call and so list the folder
 * each time. Resolve walks a relative path one component at a time through Find.
 */
#include "base/pathlookup.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool IsWanted(const QFileInfo &info, EntryWanted wanted)
{
    switch (wanted) {
    case EntryWanted::File:
        return info.exists() && !info.isDir();
    case EntryWanted::Folder:
        return info.isDir();
    case EntryWanted::Any:
        // Any also accepts a link whose target is missing: exists() follows the link, while
        // isSymLink() does not.
        return info.exists() || info.isSymLink();
    }
    return false;
}

QDir::Filters FiltersFor(EntryWanted wanted)
{
    // Hidden and System make dot files and system entries match too, while "." and ".." never
    // appear.
    const QDir::Filters common = QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    switch (wanted) {
    case EntryWanted::File:
        return QDir::Files | common;
    case EntryWanted::Folder:
        return QDir::Dirs | common;
    case EntryWanted::Any:
        break;
    }
    return QDir::AllEntries | common;
}

} // namespace

std::optional<QString> PathLookup::Find(const QString &folder, const QString &name, EntryWanted wanted)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return std::nullopt;
    const QDir dir(folder);
    const QFileInfo exact(dir.filePath(name));
    // A name holding a separator, such as "a/b", has fileName "b" and is not taken as an exact
    // match.
    if (exact.fileName() == name && IsWanted(exact, wanted))
        return exact.filePath();

    QHash<QString, Listing> &listings = wanted == EntryWanted::File     ? files_
                                        : wanted == EntryWanted::Folder ? folders_
                                                                        : any_;
    auto listing = listings.find(folder);
    if (listing == listings.end()) {
        Listing entries;
        for (const QString &entry : dir.entryList(FiltersFor(wanted), QDir::Name)) {
            const QString lower = entry.toLower();
            // When names differ only in case, the first one in name order is kept and later ones
            // are skipped.
            if (!entries.Lower.contains(lower))
                entries.Lower.insert(lower, dir.filePath(entry));
        }
        // An empty listing is cached as well, so a missing or empty folder is not listed again by
        // this object.
        listing = listings.insert(folder, entries);
    }
    // Both the keys and the name looked up are lower-cased, so "ReadMe.TXT" finds an entry stored
    // under "readme.txt".
    const auto found = listing->Lower.constFind(name.toLower());
    if (found == listing->Lower.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> PathLookup::Resolve(const QString &folder, const QString &relative, EntryWanted last)
{
    QString path = folder;
    const QStringList parts = QString(relative).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // ".." before the last component moves one folder up; as the last component it goes to
        // Find, which refuses it. For example, "Sub\..\x.txt" goes from folder to folder/Sub, back
        // to folder, and then to x.txt.
        if (parts[i] == u".." && i + 1 < parts.size()) {
            path = QDir::cleanPath(path + QStringLiteral("/.."));
            continue;
        }
        const auto found = Find(path, parts[i], i + 1 == parts.size() ? last : EntryWanted::Folder);
        if (!found)
            return std::nullopt;
        // The found path keeps the entry's real letter case, so the next component is listed in
        // the real folder.
        path = *found;
    }
    return path;
}

std::optional<QString> FindIgnoringCase(const QString &folder, const QString &name, EntryWanted wanted)
{
    return PathLookup().Find(folder, name, wanted);
}

std::optional<QString> ResolveIgnoringCase(const QString &folder, const QString &relative, EntryWanted last)
{
    return PathLookup().Resolve(folder, relative, last);
}
