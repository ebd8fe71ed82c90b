#pragma once

// What changed in the groups' declarations between two versions of the game,
// and the report quillmark-diff prints of it.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

struct GFile;

enum class ApiChangeKind {
    Added,
    Removed,
    Changed,
    Value, // a constant whose declaration differs only after its "="
    Moved, // removed from this group, added to another group
};
enum class ApiRecordKind { Function, Constant };

struct ApiChange
{
    ApiChangeKind Change = ApiChangeKind::Added;
    ApiRecordKind Kind = ApiRecordKind::Function;
    bool Native = false;                // the new record's flag, the old one's when removed
    QString Name;
    std::optional<QString> Old;         // declarations as recorded; none on the side that lacks it
    std::optional<QString> New;
    QString MovedTo;                    // Moved: the group it went to
    bool MovedChanged = false;          // Moved: its declaration changed on the way
};

// One group's changes, under the group's name.
struct GroupChanges
{
    QString Group;
    std::vector<ApiChange> Changes;
};

struct ApiChangeCounts
{
    int Added = 0;
    int Removed = 0;
    int Changed = 0;
    int Values = 0;
    int Moved = 0;
};

// The declaration as compared: every run of blanks (tabs, spaces) one space,
// none at either end.
QString CollapseBlanks(QStringView declaration);

// Whether two records are the same as the report compares them: the same
// Native flag, and declarations equal after CollapseBlanks.
bool SameDeclaration(bool oldNative, QStringView oldDeclaration, bool newNative, QStringView newDeclaration);

// Whether two constant declarations differ only after their "=": the parts
// before it are equal after CollapseBlanks. False when either has none.
bool DiffersOnlyInValue(QStringView oldDeclaration, QStringView newDeclaration);

// The changes from oldGroup to newGroup. Records are matched by kind and
// name; of a name written twice on one side the first record counts. A pair
// differs unless SameDeclaration; a differing pair of constants is a Value
// change when DiffersOnlyInValue, else Changed. Functions come first, then
// constants, each ordered by name comparing UTF-16 code units. No Moved.
std::vector<ApiChange> DiffGroups(const GFile &oldGroup, const GFile &newGroup);

// Joins a name removed from one group and added to another group, of the
// same kind of record, into one Moved change in the group it left; it is no
// longer listed as added where it arrived. Groups are searched in their
// order, and each added record takes one move at most.
void FindMoves(std::vector<GroupChanges> &groups);

ApiChangeCounts CountChanges(const std::vector<ApiChange> &changes);

// "Natives: 998 added, 8 removed, 4 changed, 93 values changed, 5 moved".
QString ApiGroupHeader(const QString &groupName, const ApiChangeCounts &counts);

// One change as the report writes it, every line with its line break:
//   "+ name  declaration", "- name  declaration",
//   "~ name" then "    - old" and "    + new" (Changed and Value),
//   "> name moved to Triggers", followed by "    - old" and "    + new" when
//   its declaration changed too.
QString ApiChangeText(const ApiChange &change);

// One group's part of the report: its header, its changes in order except
// the value changes, then, when there are any, a line "values changed:" and
// the value changes.
QString ApiGroupReport(const GroupChanges &group);

// One change as a JSON object on one line, with its line break:
// {"group":…,"change":…,"kind":…,"native":…,"name":…,"old":…,"new":…},
// change being "added", "removed", "changed", "value" or "moved", a move
// ending with "to":….
QByteArray ApiChangeJson(const QString &groupName, const ApiChange &change);

// One group's changes as JSON lines, in the order of its report.
QByteArray ApiGroupJson(const GroupChanges &group);
