/*
 * Compares the function and constant records of two versions of one group and turns the result
 * into a text report or JSON lines. DiffGroups indexes each side by name with Index, then DiffKind
 * walks the union of names in code-unit order and classes each name as added, removed, changed or
 * value-changed, using CollapseBlanks so that spacing alone never counts as a change. FindMoves
 * then runs over every group's results and turns a removal in one group plus a matching addition
 * in another into one Moved change. CountChanges, ApiGroupReport and ApiGroupJson only read the
 * finished changes, and the report and the JSON both list value changes after the rest.
 */
#include "browser/apidiff.h"

#include "base/jsonstring.h"
#include "groupdata/records.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace {

bool IsBlank(QChar c)
{
    // Only spaces and tabs count as blanks; CollapseBlanks keeps line breaks and other whitespace
    // as they are.
    return c == u' ' || c == u'\t';
}

// One side's records by name, the first of each name only.
struct Side
{
    QHash<QString, qsizetype> functions;  // name -> index into the group's Functions
    QHash<QString, qsizetype> constants;
};

// Only records up to LastFunction and LastConstant are indexed, so records past those positions
// take no part in the diff. For example, with functions named "A" at 0 and 3, position 3 is
// inserted first and position 0 then overwrites it.
Side Index(const GFile &group)
{
    Side side;
    // Walking backwards and overwriting leaves the first record of each name.
    for (int k = group.LastFunction; k >= 0; --k)
        side.functions.insert(group.Text(group.Functions[size_t(k)].Name), k);
    for (int k = group.LastConstant; k >= 0; --k)
        side.constants.insert(group.Text(group.Constants[size_t(k)].Name), k);
    return side;
}

// Orders by raw UTF-16 values, so the order does not depend on locale: "Zeta" sorts before "alpha"
// because 'Z' is 0x5A and 'a' is 0x61.
bool CodeUnitsLess(const QString &a, const QString &b)
{
    return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(), b.utf16() + b.size());
}

struct Record
{
    bool native = false;
    QString declaration;
};

using RecordAt = std::function<Record(qsizetype)>;

// Serves both kinds: oldAt and newAt turn a stored index into a flag and a declaration. Changes
// are appended, so calling it for functions and then for constants gives the order DiffGroups
// promises.
void DiffKind(std::vector<ApiChange> &changes, ApiRecordKind kind, const QHash<QString, qsizetype> &oldNames,
              const QHash<QString, qsizetype> &newNames, RecordAt oldAt, RecordAt newAt)
{
    QStringList names;
    names.reserve(oldNames.size() + newNames.size());
    for (auto it = oldNames.cbegin(); it != oldNames.cend(); ++it)
        names.append(it.key());
    for (auto it = newNames.cbegin(); it != newNames.cend(); ++it) {
        if (!oldNames.contains(it.key()))
            names.append(it.key());
    }
    std::sort(names.begin(), names.end(), CodeUnitsLess);

    for (const QString &name : names) {
        const auto oldIt = oldNames.constFind(name);
        const auto newIt = newNames.constFind(name);
        ApiChange change;
        change.Kind = kind;
        change.Name = name;
        // A name found only on the new side leaves Old empty, and the JSON writes that as null.
        if (oldIt == oldNames.cend()) {
            const Record added = newAt(*newIt);
            change.Change = ApiChangeKind::Added;
            change.Native = added.native;
            change.New = added.declaration;
        } else if (newIt == newNames.cend()) {
            const Record removed = oldAt(*oldIt);
            change.Change = ApiChangeKind::Removed;
            change.Native = removed.native;
            change.Old = removed.declaration;
        } else {
            const Record before = oldAt(*oldIt);
            const Record after = newAt(*newIt);
            // A pair with the same Native flag and declarations that are equal once blanks are
            // collapsed yields no change at all.
            if (SameDeclaration(before.native, before.declaration, after.native, after.declaration))
                continue;
            // For example, "const int c_A = 1;" and "const int  c_A = 2;" both give "const int
            // c_A" before the "=", so the change is Value. A function is never a Value change.
            change.Change = kind == ApiRecordKind::Constant && DiffersOnlyInValue(before.declaration, after.declaration)
                                ? ApiChangeKind::Value
                                : ApiChangeKind::Changed;
            // A changed pair reports the new side's Native flag.
            change.Native = after.native;
            change.Old = before.declaration;
            change.New = after.declaration;
        }
        changes.push_back(std::move(change));
    }
}


void AppendJsonDeclaration(QByteArray &out, const std::optional<QString> &declaration)
{
    // The side that lacks the record is written as JSON null, not as an empty string.
    if (declaration)
        AppendJsonString(out, *declaration);
    else
        out += "null";
}

const char *ChangeWord(ApiChangeKind change)
{
    switch (change) {
    case ApiChangeKind::Added: return "added";
    case ApiChangeKind::Removed: return "removed";
    case ApiChangeKind::Changed: return "changed";
    case ApiChangeKind::Value: return "value";
    case ApiChangeKind::Moved: return "moved";
    }
    // Reached only for a value outside the enumerators, which gives an empty word.
    return "";
}

QString OldAndNew(const ApiChange &change)
{
    // A missing side prints as empty text after its "-" or "+".
    return QStringLiteral("    - %1\n    + %2\n").arg(change.Old.value_or(QString()), change.New.value_or(QString()));
}

// The text before a declaration's first "=", collapsed; nothing without one.
std::optional<QString> BeforeValue(QStringView declaration)
{
    // Only the first "=" splits, so a later "=" stays on the value side.
    const qsizetype equals = declaration.indexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    return CollapseBlanks(declaration.first(equals));
}

} // namespace

// pendingBlank is set only once something has been written, which drops leading blanks, and a
// pending blank is written only before the next non-blank, which drops trailing ones. For example,
// "\tint  x \t" becomes "int x".
QString CollapseBlanks(QStringView declaration)
{
    QString collapsed;
    collapsed.reserve(declaration.size());
    bool pendingBlank = false;
    for (const QChar c : declaration) {
        if (IsBlank(c)) {
            pendingBlank = !collapsed.isEmpty();
            continue;
        }
        if (pendingBlank)
            collapsed += u' ';
        pendingBlank = false;
        collapsed += c;
    }
    return collapsed;
}

std::vector<ApiChange> DiffGroups(const GFile &oldGroup, const GFile &newGroup)
{
    const Side before = Index(oldGroup);
    const Side after = Index(newGroup);
    std::vector<ApiChange> changes;
    // The returned functions hold a reference to the group, so they are valid only while that
    // GFile lives; here they are used only within this call.
    auto functionOf = [](const GFile &group) -> RecordAt {
        return [&group](qsizetype k) {
            const GFunction &f = group.Functions[size_t(k)];
            return Record{f.Native, group.Text(f.Declaration)};
        };
    };
    // Constants carry no Native flag; false on both sides never differs.
    auto constantOf = [](const GFile &group) -> RecordAt {
        return [&group](qsizetype k) { return Record{false, group.Text(group.Constants[size_t(k)].Declaration)}; };
    };
    DiffKind(changes, ApiRecordKind::Function, before.functions, after.functions, functionOf(oldGroup),
             functionOf(newGroup));
    DiffKind(changes, ApiRecordKind::Constant, before.constants, after.constants, constantOf(oldGroup),
             constantOf(newGroup));
    return changes;
}

bool SameDeclaration(bool oldNative, QStringView oldDeclaration, bool newNative, QStringView newDeclaration)
{
    return oldNative == newNative && CollapseBlanks(oldDeclaration) == CollapseBlanks(newDeclaration);
}

bool DiffersOnlyInValue(QStringView oldDeclaration, QStringView newDeclaration)
{
    const auto before = BeforeValue(oldDeclaration);
    // An optional compared with nullopt is unequal, so a new declaration without "=" never
    // matches: "const int c = 1" against "const int c" gives false.
    return before && before == BeforeValue(newDeclaration);
}

void FindMoves(std::vector<GroupChanges> &groups)
{
    // The added records of every group by kind and name, each until a move takes it.
    struct Arrival
    {
        size_t Group;
        size_t Change;
    };
    QHash<QString, std::vector<Arrival>> added;
    // The 'f' or 'c' prefix keeps a function and a constant of the same name from pairing.
    auto key = [](const ApiChange &change) {
        return (change.Kind == ApiRecordKind::Function ? u'f' : u'c') + change.Name;
    };
    for (size_t g = 0; g < groups.size(); ++g) {
        for (size_t c = 0; c < groups[g].Changes.size(); ++c) {
            if (groups[g].Changes[c].Change == ApiChangeKind::Added)
                added[key(groups[g].Changes[c])].push_back({g, c});
        }
    }
    // Taken additions are only marked here and dropped in the last pass, so the group and change
    // positions stored in added stay valid throughout the search.
    std::vector<std::vector<bool>> taken(groups.size());
    for (size_t g = 0; g < groups.size(); ++g)
        taken[g].assign(groups[g].Changes.size(), false);

    for (size_t g = 0; g < groups.size(); ++g) {
        for (ApiChange &removed : groups[g].Changes) {
            if (removed.Change != ApiChangeKind::Removed)
                continue;
            const auto arrivals = added.constFind(key(removed));
            if (arrivals == added.cend())
                continue;
            for (const Arrival &arrival : *arrivals) {
                // A removal never pairs with an addition in its own group, and an addition claimed
                // by an earlier removal is passed over; arrivals are listed in group order, so the
                // earliest free group wins.
                if (arrival.Group == g || taken[arrival.Group][arrival.Change])
                    continue;
                const ApiChange &arrived = groups[arrival.Group].Changes[arrival.Change];
                taken[arrival.Group][arrival.Change] = true;
                // This must run before Native and New are overwritten below, because it compares
                // the removed record's own flag and old declaration with those of the arrival.
                removed.MovedChanged = !SameDeclaration(removed.Native, removed.Old.value_or(QString()), arrived.Native,
                                                        arrived.New.value_or(QString()));
                removed.Change = ApiChangeKind::Moved;
                removed.MovedTo = groups[arrival.Group].Group;
                removed.Native = arrived.Native;
                removed.New = arrived.New;
                break;
            }
        }
    }
    // Rebuilds each group's list without the additions taken into moves; the changes that remain
    // keep their order.
    for (size_t g = 0; g < groups.size(); ++g) {
        std::vector<ApiChange> kept;
        kept.reserve(groups[g].Changes.size());
        for (size_t c = 0; c < groups[g].Changes.size(); ++c) {
            if (!taken[g][c])
                kept.push_back(std::move(groups[g].Changes[c]));
        }
        groups[g].Changes = std::move(kept);
    }
}

ApiChangeCounts CountChanges(const std::vector<ApiChange> &changes)
{
    ApiChangeCounts counts;
    for (const ApiChange &change : changes) {
        switch (change.Change) {
        case ApiChangeKind::Added: ++counts.Added; break;
        case ApiChangeKind::Removed: ++counts.Removed; break;
        case ApiChangeKind::Changed: ++counts.Changed; break;
        case ApiChangeKind::Value: ++counts.Values; break;
        case ApiChangeKind::Moved: ++counts.Moved; break;
        }
    }
    return counts;
}

QString ApiGroupHeader(const QString &groupName, const ApiChangeCounts &counts)
{
    return QStringLiteral("%1: %2 added, %3 removed, %4 changed, %5 values changed, %6 moved")
        .arg(groupName)
        .arg(counts.Added)
        .arg(counts.Removed)
        .arg(counts.Changed)
        .arg(counts.Values)
        .arg(counts.Moved);
}

QString ApiChangeText(const ApiChange &change)
{
    switch (change.Change) {
    case ApiChangeKind::Added:
        return QStringLiteral("+ %1  %2\n").arg(change.Name, change.New.value_or(QString()));
    case ApiChangeKind::Removed:
        return QStringLiteral("- %1  %2\n").arg(change.Name, change.Old.value_or(QString()));
    case ApiChangeKind::Changed:
    case ApiChangeKind::Value:
        return QStringLiteral("~ %1\n").arg(change.Name) + OldAndNew(change);
    case ApiChangeKind::Moved:
        return QStringLiteral("> %1 moved to %2\n").arg(change.Name, change.MovedTo)
               + (change.MovedChanged ? OldAndNew(change) : QString());
    }
    return {};
}

QString ApiGroupReport(const GroupChanges &group)
{
    // The header counts every change, value changes included, before those are set apart.
    QString report = ApiGroupHeader(group.Group, CountChanges(group.Changes)) + u'\n';
    QString values;
    for (const ApiChange &change : group.Changes)
        (change.Change == ApiChangeKind::Value ? values : report) += ApiChangeText(change);
    if (!values.isEmpty())
        report += QStringLiteral("values changed:\n") + values;
    return report;
}

QByteArray ApiChangeJson(const QString &groupName, const ApiChange &change)
{
    QByteArray out = "{\"group\":";
    AppendJsonString(out, groupName);
    out += ",\"change\":\"";
    out += ChangeWord(change.Change);
    out += "\",\"kind\":\"";
    out += change.Kind == ApiRecordKind::Function ? "function" : "constant";
    out += "\",\"native\":";
    out += change.Native ? "true" : "false";
    out += ",\"name\":";
    AppendJsonString(out, change.Name);
    out += ",\"old\":";
    AppendJsonDeclaration(out, change.Old);
    out += ",\"new\":";
    AppendJsonDeclaration(out, change.New);
    // Only a move carries a "to" field.
    if (change.Change == ApiChangeKind::Moved) {
        out += ",\"to\":";
        AppendJsonString(out, change.MovedTo);
    }
    out += "}\n";
    return out;
}

QByteArray ApiGroupJson(const GroupChanges &group)
{
    QByteArray out;
    QByteArray values;
    for (const ApiChange &change : group.Changes)
        (change.Change == ApiChangeKind::Value ? values : out) += ApiChangeJson(group.Group, change);
    // Value changes come last, the same order as ApiGroupReport.
    return out + values;
}
