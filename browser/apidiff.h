#pragma once

// What changed in a group's declarations between two versions of the game.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

struct GFile;

enum class ApiChangeKind { Added, Removed, Changed };
enum class ApiRecordKind { Function, Constant };

struct ApiChange
{
    ApiChangeKind Change = ApiChangeKind::Added;
    ApiRecordKind Kind = ApiRecordKind::Function;
    bool Native = false;                // the new record's flag, the old one's when removed
    QString Name;
    std::optional<QString> Old;         // declarations as recorded; none on the side that lacks it
    std::optional<QString> New;
};

// Counts of one group's changes, for the summary line.
struct ApiChangeCounts
{
    int Added = 0;
    int Removed = 0;
    int Changed = 0;
};

// The declaration as compared: every run of blanks (tabs, spaces) one space,
// none at either end.
QString CollapseBlanks(QStringView declaration);

// The changes from oldGroup to newGroup. Records are matched by kind and
// name; of a name written twice on one side the first record counts. A pair
// is changed when the Native flags differ or the declarations differ after
// CollapseBlanks. Functions come first, then constants, each ordered by name
// comparing UTF-16 code units.
std::vector<ApiChange> DiffGroups(const GFile &oldGroup, const GFile &newGroup);

ApiChangeCounts CountChanges(const std::vector<ApiChange> &changes);

// One change as a JSON object on one line, with its line break:
// {"group":…,"change":…,"kind":…,"native":…,"name":…,"old":…,"new":…}.
QByteArray ApiChangeJson(const QString &groupName, const ApiChange &change);

// One change for a reader: "+ name  declaration", "- name  declaration", or
// "~ name" and the old and new declarations on two indented lines; every
// line with its line break.
QString ApiChangeText(const ApiChange &change);

// "Natives: 1000 added, 13 removed, 97 changed".
QString ApiSummaryLine(const QString &groupName, const ApiChangeCounts &counts);
