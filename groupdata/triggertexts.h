#pragma once

// The game's trigger texts (TriggerStrings.txt) and which Galaxy function
// each trigger function compiles to, and how they are given to a group's
// function records. Reading them out of files is the loading layer's part.

#include "groupdata/records.h"
#include "groupdata/texttable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// The lines of a TriggerStrings.txt that name and describe functions and
// parameters, in file order: where each key ("lib_<Lib>_<Id>", after the
// prefix of its kind) and each value lie in Utf8.
struct TriggerStrings
{
    enum Kind : quint8 {
        FunctionName,     // FunctionDef/Name/<key>
        FunctionGrammar,  // FunctionDef/Grammar/<key>
        FunctionHint,     // FunctionDef/Hint/<key>
        ParamName,        // ParamDef/Name/<key>
    };
    // One line, twelve bytes: the value follows the key's "=".
    struct Entry
    {
        quint32 KeyStart = 0;
        quint32 ValueLength = 0;
        quint16 KeyLength = 0;
        Kind What = FunctionName;

        TextSpan Key() const { return {KeyStart, KeyLength}; }
        TextSpan Value() const { return {KeyStart + KeyLength + 1u, ValueLength}; }
    };

    QByteArray Utf8;              // the file's text as UTF-8 (a byte-order mark is passed over)
    std::vector<Entry> Entries;

    QByteArrayView Bytes(TextSpan span) const
    {
        return QByteArrayView(Utf8.constData() + span.Start, qsizetype(span.Length));
    }
    QByteArrayView KeyOf(int entry) const { return Bytes(Entries[size_t(entry)].Key()); }
};

// One trigger function of a definition file: the Galaxy name it compiles to
// and the keys of its texts.
struct TriggerFunction
{
    QByteArray ScriptName;             // "UnitCreate", "libNtve_gf_CreateUnitsWithDefaultFacing"
    QByteArray Key;                    // "lib_Ntve_F247156C"
    std::vector<QByteArray> ParamKeys; // the key of each parameter's ParamDef, in order
};

// What a group's function records are linked to: the strings, and either
// the trigger functions of a definition file, or, without one, the name
// rule: each FunctionDef/Name key of the core library (lib_Ntve_...) names
// the function its Name cut down to an identifier gives, the native of that
// name when there is one (among NativeNames or the group's own natives),
// else "libNtve_gf_" + it; no parameters are known then. Made by the
// loading layer from the files' bytes, then indexed once
// (IndexTriggerTexts) and linked to any number of groups.
struct TriggerTexts
{
    TriggerTexts() = default;
    TriggerTexts(TriggerTexts &&) = default;
    TriggerTexts &operator=(TriggerTexts &&) = default;
    // The tables hold views into the texts here: moved, never copied.
    TriggerTexts(const TriggerTexts &) = delete;
    TriggerTexts &operator=(const TriggerTexts &) = delete;

    TriggerStrings Strings;
    bool ByNameRule = false;
    std::vector<TriggerFunction> Functions;   // from a definition file, in file order
    QByteArray NativesSource;                 // the natives' names come from these bytes
    TextTable NativeNames;                    // views into NativesSource

    // The indexes: each key's first line of each kind (an entry's position),
    // and the script names: of each trigger function (its position), or, by
    // the name rule, each core library Name cut down to an identifier (a
    // position in NameRule; the identifiers lie in Identifiers).
    struct NameRuleKey
    {
        int Entry = 0;
        TextSpan Identifier;
    };
    bool Indexed = false;
    KeyedIndex Names;
    KeyedIndex Grammars;
    KeyedIndex Hints;
    KeyedIndex ParamNames;
    KeyedIndex ScriptNames;
    std::vector<NameRuleKey> NameRule;
    QByteArray Identifiers;

    // The script name a position in ScriptNames stands for.
    QByteArrayView ScriptNameOf(int position) const
    {
        if (!ByNameRule)
            return Functions[size_t(position)].ScriptName;
        const TextSpan span = NameRule[size_t(position)].Identifier;
        return QByteArrayView(Identifiers.constData() + span.Start, qsizetype(span.Length));
    }
};

// The natives' names the name rule prefers, taken from the group's native
// records (copied: the texts may outlive the group).
void TakeNativeNames(TriggerTexts &texts, const GFile &group);

// Builds the indexes of the texts; linking builds them when they are not.
void IndexTriggerTexts(TriggerTexts &texts);

// The text cut down to the characters of an identifier, [A-Za-z0-9_]:
// "Show/Hide Challenge Victory Panel" gives "ShowHideChallengeVictoryPanel".
QString IdentifierFrom(QStringView text);
QByteArray IdentifierFrom(QByteArrayView utf8);

// Gives each function record of the group (up to LastFunction) whose name is
// a trigger function's script name that function's Name, Grammar, Hint and
// parameter names, copied into the group's TriggerBytes. The first trigger
// function to claim a name keeps it; a record of a name written twice is
// linked at its first position. Of a key written twice in the strings the
// first line counts. Texts linked before are replaced. The texts must be
// indexed; a copy is indexed when they are not.
void LinkTriggerTexts(GFile &group, const TriggerTexts &texts);
void LinkTriggerTexts(GFile &group, TriggerTexts &&texts);

// A stretch of a Grammar as shown: plain text, or what stands for a parameter.
struct GrammarPiece
{
    QString Text;
    bool Parameter = false;

    bool operator==(const GrammarPiece &) const = default;
};

// The Grammar with its placeholders replaced, as pieces. "~x~" and
// "~x|Text~" stand for the parameter whose name, cut down to an identifier,
// equals x ignoring case: its name is shown; without such a parameter, Text;
// without Text, x. A "~" without a closing one is shown as written.
std::vector<GrammarPiece> GrammarPieces(QStringView grammar, const QStringList &paramNames);

// A function record's trigger texts, decoded; every text empty when it has none.
struct TriggerView
{
    QString Title;                       // the trigger Name
    QString Grammar;                     // as shown
    std::vector<GrammarPiece> GrammarParts;
    QString Hint;
    QStringList Params;
};
TriggerView TriggerViewOf(const GFile &group, const GFunction &function);
