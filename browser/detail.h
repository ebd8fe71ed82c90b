#pragma once

#include "groupdata/triggertexts.h"

#include <QString>
#include <QStringView>
#include <vector>

struct GFile;

// Label texts naming the kind of the shown declaration.
extern const QString ConstantLabel;        // "constant"
extern const QString NativeFunctionLabel;  // "native function"
extern const QString FunctionLabel;        // "function"

// What the detail view shows for a list row.
struct DeclarationView
{
    int Position = 0;      // the record's position in its group's array
    QString Name;          // what goes to the clipboard
    QString Declaration;   // what is coloured into the pane
    QString Label;         // "constant", "native function" or "function"
    bool HasRecord = false; // false: the group holds no record to show
    bool Native = false;    // a native function: built into the game
    // What the source says around it, each empty when it says nothing.
    QString Section;
    QString Notes;
    QString Remark;
    TriggerView Trigger;   // the game's trigger texts of a function, when linked
};

// The record of the group and kind k (1 constant, 2 function) named rowText:
// the first of equal names; the record at position 0 when none matches; with
// what the source and the trigger texts say of it.
// An empty view (HasRecord false, every text empty) when there is no group
// (nullptr), the kind is neither, or the group holds no record at that position.
DeclarationView FindDeclaration(const GFile *group, int kind, const QString &rowText);

// Whether a remark is the game's mark of what only Blizzard's own maps may
// call ("Blizzard maps only"), which the pane makes stand out.
bool IsBlizzardOnlyRemark(QStringView remark);

// How one stretch of a declaration is drawn.
enum class RunStyle {
    Default,   // the pane's default colour, regular
    TypeWord,  // navy 0x000080, bold
    Name,      // purple 0x800080, regular
};

struct ColourRun
{
    int Start = 0;   // 0-based index into the text
    int Length = 0;
    RunStyle Style = RunStyle::Default;

    bool operator==(const ColourRun &) const = default;
};

// The colouring of a declaration text for kind code k: the leading type word
// and (for functions) the parameter types navy bold, the declared name purple,
// everything else default. Neighbouring characters of one style form one run.
std::vector<ColourRun> ColourRuns(int kind, QStringView text);
