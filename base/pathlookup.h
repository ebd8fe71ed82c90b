#pragma once

// Finding files in folders made by Windows tools and mirrors that change
// letter case between builds: every name is looked up ignoring case.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// What a look-up accepts at the end of a path.
enum class EntryWanted { File, Folder, Any };

// Looks names up ignoring case, listing each folder once however many names
// are looked up in it: a group of a hundred files costs one listing, not a
// hundred. A name that exists exactly as given is taken without a listing.
class PathLookup
{
public:
    // The entry of folder whose name equals name ignoring case: the exact
    // name when it exists, else the first match in name order. Files are
    // regular files, pipes and devices (refused later, when read). The full
    // path, or nothing.
    std::optional<QString> Find(const QString &folder, const QString &name, EntryWanted wanted);

    // Follows a relative path whose components are separated by "/" (or
    // "\"), each found ignoring case; the components before the last are
    // folders, and ".." among them is the folder above.
    std::optional<QString> Resolve(const QString &folder, const QString &relative, EntryWanted last);

private:
    struct Listing
    {
        QHash<QString, QString> Lower; // lower-cased name -> the first such entry in name order
    };
    QHash<QString, Listing> files_;
    QHash<QString, Listing> folders_;
    QHash<QString, Listing> any_;
};

// One look-up on its own.
std::optional<QString> FindIgnoringCase(const QString &folder, const QString &name, EntryWanted wanted);
std::optional<QString> ResolveIgnoringCase(const QString &folder, const QString &relative, EntryWanted last);
