/*
 * Turns a list row into what the detail pane needs and colours declaration texts. FindDeclaration
 * looks up the row's record by exact name, within the group's counts cut to the records that
 * exist. It then copies the record's texts, its label and its source notes, and for a function its
 * trigger view. ColourRuns is separate from the lookup: a small state machine walks any
 * declaration text character by character, sorts word characters from separators, and merges
 * neighbouring characters of one style into runs.
 */
#include "browser/detail.h"

#include "browser/declist.h"
#include "groupdata/records.h"
#include "groupdata/textlines.h"

#include <algorithm>

const QString ConstantLabel = QStringLiteral("constant");
const QString NativeFunctionLabel = QStringLiteral("native function");
const QString FunctionLabel = QStringLiteral("function");

namespace {

// Position of the first record among 0..last whose Name is exactly name; 0 when none.
template <typename Record>
qsizetype FirstNamed(const GFile &group, const std::vector<Record> &records, qsizetype last, const QString &name)
{
    for (qsizetype i = 0; i <= last; ++i) {
        if (AnsiEquals(group.Bytes(records[i].Name), name))
            return i;
    }
    return 0;
}

// The counts bound every walk, but never past the records that exist.
template <typename Record>
qsizetype LastPosition(const std::vector<Record> &records, int count)
{
    // Cuts a count above the records down to the last record: count 5 with 3 records gives 2. No
    // records gives -1, which FindDeclaration takes as nothing to show.
    return std::min<qsizetype>(count, qsizetype(records.size()) - 1);
}

bool IsWordChar(char16_t c)
{
    // Every other character belongs to a word, so digits and '_' stay inside one word.
    return c != u'\t' && c != u' ' && c != u'(' && c != u',' && c != u')';
}

void SetSourceNotes(DeclarationView &view, const GFile &group, const SourceNotes &notes)
{
    view.Section = group.Text(notes.Section);
    view.Notes = group.Text(notes.Notes);
    view.Remark = group.Text(notes.Remark);
}

} // namespace

bool IsBlizzardOnlyRemark(QStringView remark)
{
    return remark.contains(u"Blizzard maps only", Qt::CaseInsensitive);
}

DeclarationView FindDeclaration(const GFile *group, int kind, const QString &rowText)
{
    DeclarationView view;
    if (!group)
        return view;

    if (kind == KindConstant) {
        const qsizetype last = LastPosition(group->Constants, group->LastConstant);
        if (last < 0)
            return view;
        // A row text that names no record falls back on position 0, so once last is 0 or more a
        // view always carries a record.
        const qsizetype p = FirstNamed(*group, group->Constants, last, rowText);
        const GConstant &constant = group->Constants[p];
        view.Position = int(p);
        view.Name = group->Text(constant.Name);
        view.Declaration = group->Text(constant.Declaration);
        view.Label = ConstantLabel;
        view.HasRecord = true;
        SetSourceNotes(view, *group, constant.Source);
    } else if (kind == KindFunction) {
        const qsizetype last = LastPosition(group->Functions, group->LastFunction);
        if (last < 0)
            return view;
        const qsizetype p = FirstNamed(*group, group->Functions, last, rowText);
        const GFunction &function = group->Functions[p];
        view.Position = int(p);
        view.Name = group->Text(function.Name);
        view.Declaration = group->Text(function.Declaration);
        view.Label = function.Native ? NativeFunctionLabel : FunctionLabel;
        view.HasRecord = true;
        view.Native = function.Native;
        SetSourceNotes(view, *group, function.Source);
        view.Trigger = TriggerViewOf(*group, function);
    }
    return view;
}

std::vector<ColourRun> ColourRuns(int kind, QStringView text)
{
    // S: 0 the leading type word, 1 a parameter type, 2 the declared name,
    // 3 the rest. W: the previous character was a word character.
    int state = 0;
    bool afterWord = false;
    std::vector<ColourRun> runs;

    // Trace of "int f(string s, int n)" as a function: "int" is TypeWord; the blank moves to 2;
    // "f" is Name; "(" moves to 1; "string" is TypeWord; the blank after it moves to 3; "s" is
    // Default; "," moves back to 1; the blank after the comma follows no word, so it moves
    // nothing.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        RunStyle style = RunStyle::Default;
        if (IsWordChar(c)) {
            if (state == 0 || state == 1)
                style = RunStyle::TypeWord;
            else if (state == 2)
                style = RunStyle::Name;
            afterWord = true;
        } else {
            // The state moves before the separator is written; the separator
            // itself is always in the default style.
            if (state == 0) {
                state = 2;
            } else if (c == u',' || c == u'(') {
                if (kind == KindFunction)
                    state = 1;
            } else if (afterWord) {
                // Only a blank, tab or ')' right after a word gets here. For a constant, ',' and
                // '(' are taken by the branch above and move nothing, so its state stays.
                state = 3;
            }
            afterWord = false;
        }

        // A character of the same style as the last run lengthens that run, so "int" gives one run
        // of length 3.
        if (!runs.empty() && runs.back().Style == style)
            ++runs.back().Length;
        else
            runs.push_back({int(i), 1, style});
    }
    return runs;
}
