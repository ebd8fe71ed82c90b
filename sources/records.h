#pragma once

#include <QString>
#include <QStringList>

#include "sources/textlines.h"

#include <memory>
#include <vector>

struct NameIndex;

// One function declaration found in a group's text.
struct GFunction
{
    bool Native = false;     // began with the keyword "native"
    QString Name;            // exactly as written in the source
    QString Declaration;     // the rebuilt head: type, name, parameter list
    QString Body;            // "{" ... "}" joined by line feeds; empty for a prototype
};

// One constant declaration found in a group's text.
struct GConstant
{
    QString Name;
    QString Declaration;     // type, name, "=" and the value, without "const"
};

// One source group: its name, flags, whole text and, once parsed, its
// declarations. Readers bound their walks by LastFunction and LastConstant,
// so an unparsed group reads as a group without declarations.
struct GFile
{
    // Name set, not loaded, counts -1, Lines empty. Listing the name in the
    // group chooser is the window's side of creating a group.
    explicit GFile(QString name);

    bool Load = false;
    bool Loaded = false;
    QString Name;
    // The group's text: the bytes read, one buffer, with the lines' places.
    TextLines Lines;
    std::vector<GFunction> Functions;
    std::vector<GConstant> Constants;
    int LastFunction = -1;
    int LastConstant = -1;

    // The list's view of the names of each kind, built from the records on
    // first use and kept for the group's life (the records never change once
    // parsed).
    mutable std::shared_ptr<NameIndex> FunctionNames;
    mutable std::shared_ptr<NameIndex> ConstantNames;
};

// Group numbers, also the index of the group in the chooser and the digit of
// its settings section.
constexpr int NativesGroup = 0;
constexpr int TriggersGroup = 1;
constexpr int GameDataGroup = 2;
constexpr int GroupCount = 3;
