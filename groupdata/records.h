#pragma once

#include <QString>
#include <QStringList>

#include "groupdata/textlines.h"

#include <memory>
#include <vector>

struct NameIndex;

// Where one text of a record lies in its group's RecordBytes.
struct TextSpan
{
    quint32 Start = 0;
    quint32 Length = 0;
};

// One function declaration found in a group's text. Its texts are
// Windows-1252 bytes in the group's RecordBytes: GFile::Text decodes one.
struct GFunction
{
    bool Native = false;     // began with the keyword "native"
    TextSpan Name;           // exactly as written in the source
    TextSpan Declaration;    // the rebuilt head: type, name, parameter list
    TextSpan Body;           // "{" ... "}" joined by line feeds; empty for a prototype
};

// One constant declaration found in a group's text.
struct GConstant
{
    TextSpan Name;
    TextSpan Declaration;    // type, name, "=" and the value, without "const"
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
    // The texts of every record, one after another, as the bytes of the
    // source (Windows-1252): one block for the whole group instead of an
    // allocation for each name, declaration and body.
    QByteArray RecordBytes;
    int LastFunction = -1;
    int LastConstant = -1;

    // A record's text as bytes, valid while RecordBytes is left alone.
    QByteArrayView Bytes(TextSpan span) const
    {
        return QByteArrayView(RecordBytes.constData() + span.Start, qsizetype(span.Length));
    }
    // A record's text decoded.
    QString Text(TextSpan span) const;
    // Appends a text to RecordBytes, encoded to Windows-1252, and gives its
    // place: how records are made by hand.
    TextSpan AddText(QStringView text);
    // Appends a record made by hand; the counts are left as they are.
    void AddFunction(bool native, QStringView name, QStringView declaration, QStringView body);
    void AddConstant(QStringView name, QStringView declaration);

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
