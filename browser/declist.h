#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <vector>

struct GFile;

// Kind codes of a list row.
constexpr int KindConstant = 1;
constexpr int KindFunction = 2;

// Lower-cases each UTF-16 unit on its own, so the text keeps its length.
QString LowerKeepingLength(QStringView text);

// The rows of the list for one kind (1, 2) of a group: positions of the
// records whose names pass the search text, in array order, or in
// case-insensitive name order (equal names in array order) when sorted. A
// name passes when it holds the search text, both lower-cased unit by unit;
// a search of one character matches only the first character of a
// function's name; an empty search passes everything. A null group, or another kind, gives no rows.
// The walk is bounded by the group's counts, never past its records. With
// searchTexts a function is also kept when its trigger Name or Hint passes
// the search by the rule its name is held to.
std::vector<int> ListRows(const GFile *group, int kind, QStringView search, bool sorted, bool searchTexts = false);

// The name of the record at position index of the kind; empty when there is none.
QString RecordName(const GFile &group, int kind, int index);
// Its declaration as the pane shows it; empty when there is none.
QString RecordDeclaration(const GFile &group, int kind, int index);

// What a keystroke needs of one kind of a group, built once from its records:
// every name lower-cased into one buffer, and the name order.
struct NameIndex
{
    qsizetype Records = 0;             // records indexed
    std::vector<char16_t> Lower;       // the names lower-cased, one after another
    std::vector<qsizetype> Start;      // name i is Lower[Start[i]] to Lower[Start[i + 1]]
    std::vector<int> Sorted;           // record positions in name order
};

// The index of a kind of the group, built on first use and kept with the group.
const NameIndex &NameIndexOf(const GFile &group, int kind);

// What a keystroke needs of a group's trigger texts: each function's trigger
// Name and Hint lower-cased, one after another, with the record of each.
struct TriggerTextIndex
{
    qsizetype Records = 0;             // function records when built
    std::vector<char16_t> Lower;
    std::vector<qsizetype> Start;      // text i is Lower[Start[i]] to Lower[Start[i + 1]]
    std::vector<int> Record;           // the function of text i, in ascending order
};

// The index of the group's trigger texts, built on first use and kept with
// the group until its texts are linked anew.
const TriggerTextIndex &TriggerTextIndexOf(const GFile &group);
