#pragma once

#include <QString>
#include <QStringList>

#include "groupdata/textlines.h"

#include <memory>
#include <vector>

struct NameIndex;
struct TriggerTextIndex;

// Where one text of a record lies in its group's RecordBytes.
struct TextSpan
{
    quint32 Start = 0;
    quint32 Length = 0;
};

// What the source file says around a declaration, read by the parser from
// its comment lines: Windows-1252 bytes in the group's RecordBytes, empty
// when the source says nothing. Records that share a section or a note block
// share its bytes.
struct SourceNotes
{
    TextSpan Section;   // title of the last heading above, else the file's name without ".galaxy"
    TextSpan Notes;     // the last note block above that applies, lines joined by line feeds
    TextSpan Remark;    // the "//" comment after the ";" that ends the head, on its line
};

// One function declaration found in a group's text. Its texts are
// Windows-1252 bytes in the group's RecordBytes: GFile::Text decodes one.
struct GFunction
{
    bool Native = false;     // began with the keyword "native"
    TextSpan Name;           // exactly as written in the source
    TextSpan Declaration;    // the rebuilt head: type, name, parameter list
    TextSpan Body;           // "{" ... "}" joined by line feeds; empty for a prototype
    SourceNotes Source;
    // The lines of the group's text that hold the definition with its body,
    // from the head's first line to the closing brace's; none (0 lines)
    // without a body. A later definition of the name moves them.
    quint32 FirstLine = 0;
    quint32 LineCount = 0;
    int Trigger = -1;        // its trigger texts in the group's TriggerTexts; -1 for none
};

// One constant declaration found in a group's text.
struct GConstant
{
    TextSpan Name;
    TextSpan Declaration;    // type, name, "=" and the value, without "const"
    SourceNotes Source;
};

// The game's trigger texts of one function, as its editor shows them: UTF-8
// bytes in the group's TriggerBytes (GFile::TriggerText decodes one).
struct GTriggerText
{
    TextSpan Name;           // FunctionDef/Name: "Create Units With Default Facing"
    TextSpan Grammar;        // FunctionDef/Grammar, its placeholders as written
    TextSpan Hint;           // FunctionDef/Hint
    quint32 FirstParam = 0;  // the names of its parameters: TriggerParams[FirstParam...]
    quint32 ParamCount = 0;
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
    // The trigger texts linked to function records (GFunction::Trigger),
    // kept as UTF-8 apart from RecordBytes: the game's texts are not limited
    // to Windows-1252.
    QByteArray TriggerBytes;
    std::vector<GTriggerText> TriggerTexts;
    std::vector<TextSpan> TriggerParams;   // parameter names, in TriggerBytes

    // A record's text as bytes, valid while RecordBytes is left alone.
    QByteArrayView Bytes(TextSpan span) const
    {
        return QByteArrayView(RecordBytes.constData() + span.Start, qsizetype(span.Length));
    }
    // A record's text decoded.
    QString Text(TextSpan span) const;
    // A trigger text, as bytes and decoded.
    QByteArrayView TriggerBytesOf(TextSpan span) const
    {
        return QByteArrayView(TriggerBytes.constData() + span.Start, qsizetype(span.Length));
    }
    QString TriggerText(TextSpan span) const;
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
    // The search's view of the functions' trigger names and hints, likewise.
    mutable std::shared_ptr<TriggerTextIndex> TriggerTextNames;
};

// Group numbers, also the index of the group in the chooser and the digit of
// its settings section.
constexpr int NativesGroup = 0;
constexpr int TriggersGroup = 1;
constexpr int GameDataGroup = 2;
constexpr int GroupCount = 3;
