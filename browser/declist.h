#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

struct GFile;

// Kind codes of a list row.
constexpr int KindConstant = 1;
constexpr int KindFunction = 2;

// For every row the last refresh added (in the order added): its group and
// kind. ListLast is the last filled entry, -1 for an empty list. The maps
// grow with the group; entries past ListLast are stale and never read.
extern std::vector<int> ListGroup;
extern std::vector<int> ListKind;
extern int ListLast;

// Back to the load state: empty maps, ListLast -1.
void ResetListMaps();

// Lower-cases each UTF-16 unit on its own, so the text keeps its length.
QString LowerKeepingLength(QStringView text);

// Whether a declaration's name passes the search text (given lower-cased):
// an empty text passes everything; one character matches the first character
// of a function's name, anywhere in a constant's name; longer texts match
// anywhere in either.
bool NamePassesFilter(QStringView name, QStringView lowerSearch, int kind);

// Rebuilds the list maps for the group (number g) and the kind (1, 2, or 0
// for none) and returns the names of the kept declarations in array order.
// No group (nullptr), or kind 0, gives an empty list.
QStringList BuildDeclarationList(const GFile *group, int g, int kind, QStringView search);

// Sorts names alphabetically without regard to letter case; equal names keep
// their order.
void SortNamesCaseInsensitive(QStringList &names);
