// Arbitrary bytes through the road a group's text takes: decoded from
// Windows-1252, split into lines under a marker line, parsed. Besides the
// sanitizers' findings, a broken invariant of the scanner or of the parsed
// group aborts the run.
#include "groupdata/records.h"
#include "groupdata/textlines.h"
#include "parser/declparser.h"
#include "parser/scanner.h"
#include "support/textreference.h"

#include <QDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Prints which invariant broke before aborting, so the crash libFuzzer keeps names the rule the
// input broke.
void Require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

// True when the token holds a space, a tab or any byte of delimiters; a token the scanner returns
// must hold none of them.
bool HasTokenEnd(QByteArrayView token, QByteArrayView delimiters)
{
    for (const char c : token) {
        if (c == ' ' || c == '\t' || delimiters.contains(c))
            return true;
    }
    return false;
}

// Either character counts, so a lone CR left inside a line is caught as well as an LF.
bool HasLineBreak(QStringView text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

// Positions are 1-based here: a token found at first is compared with the slice from first - 1.
// The four starts are the first character, the middle, the last character and one past the end.
// For the last start SkipBlanks can only return -1, since it must land at or after start yet not
// beyond length, so the token must then be empty with position at length.
void CheckScanner(QByteArrayView line)
{
    static constexpr QByteArrayView delimiters = "(;[{";
    const int length = int(line.size());
    for (const int start : {1, length / 2 + 1, length, length + 1}) {
        const int first = SkipBlanks(line, start);
        Require(first == -1 || (first >= start && first <= length), "SkipBlanks lands outside the line");
        // Set to a value no in-range result can take, so a ReadTokenView that leaves position
        // unwritten fails the range check below.
        int position = -7;
        // The template's delimiters are the same four bytes as the delimiters view passed to
        // HasTokenEnd.
        const QByteArrayView token = ReadTokenView<'(', ';', '[', '{'>(line, start, position);
        Require(position >= 0 && position <= length, "ReadToken position outside the line");
        if (first == -1) {
            Require(token.isEmpty() && position == length, "ReadToken over blanks");
            continue;
        }
        Require(position >= first && token.size() == position - first, "token does not end where reading goes on");
        Require(token == line.sliced(first - 1, token.size()), "token is not the text at its position");
        Require(!HasTokenEnd(token, delimiters), "token holds a blank or a delimiter");
        Require(token.size() < length, "token took the line's last character");
    }
}

// LastFunction and LastConstant are last indexes, -1 for none, so each array holds one entry more
// than its index; a group with no functions must have LastFunction at -1.
void CheckGroup(const GFile &group)
{
    Require(group.LastFunction >= -1 && group.Functions.size() == size_t(group.LastFunction + 1),
            "function count does not match the array");
    Require(group.LastConstant >= -1 && group.Constants.size() == size_t(group.LastConstant + 1),
            "constant count does not match the array");
    const qsizetype stored = group.RecordBytes.size();
    // Every span must end within RecordBytes; start and length are widened to qsizetype before
    // they are added.
    auto inside = [stored](TextSpan span) { return qsizetype(span.Start) + qsizetype(span.Length) <= stored; };
    // The name is the token the declaration was built around.
    auto nameInHead = [](TextSpan name, TextSpan head) {
        return name.Start >= head.Start && name.Start + name.Length <= head.Start + head.Length;
    };
    for (const GFunction &record : group.Functions) {
        Require(inside(record.Name) && inside(record.Declaration) && inside(record.Body), "function text out of bounds");
        Require(nameInHead(record.Name, record.Declaration), "function name outside its declaration");
        const QString name = group.Text(record.Name);
        const QString declaration = group.Text(record.Declaration);
        const QString body = group.Text(record.Body);
        Require(!declaration.isEmpty(), "function without a declaration");
        Require(!HasLineBreak(name) && !HasLineBreak(declaration), "line break in a function's head");
        Require(!name.contains(u' ') && !name.contains(u'\t'), "blank in a function's name");
        // A function may come without a body; one that has a body begins with a brace, possibly
        // after one line break, ends with one, and holds as many opening as closing braces.
        if (!body.isEmpty()) {
            Require(body.startsWith(u'{') || body.startsWith(u"\n{"), "body does not open with a brace");
            Require(body.endsWith(u'}'), "body does not close with a brace");
            Require(body.count(u'{') == body.count(u'}'), "body braces do not balance");
        }
    }
    for (const GConstant &record : group.Constants) {
        Require(inside(record.Name) && inside(record.Declaration), "constant text out of bounds");
        Require(nameInHead(record.Name, record.Declaration), "constant name outside its declaration");
        const QString name = group.Text(record.Name);
        const QString declaration = group.Text(record.Declaration);
        Require(!declaration.isEmpty(), "constant without a declaration");
        Require(!HasLineBreak(name) && !HasLineBreak(declaration), "line break in a constant");
        Require(declaration.contains(u'='), "constant without its equals sign");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The reference result: the whole input decoded from Windows-1252 and split, with no marker
    // line.
    const QStringList fileLines = SplitLines(DecodeAnsi(bytes));

    // The group's text is kept as bytes; read as lines it must give what
    // decoding the whole text and splitting it gives.
    GFile group(QStringLiteral("Fuzz"));
    // The kept lines must be the file's marker line followed by fileLines, one to one.
    group.Lines.AppendFile(u"fuzz.galaxy", bytes);
    Require(group.Lines == QStringList{MarkerLine(u"fuzz.galaxy")} + fileLines,
            "the kept lines differ from the decoded and split text");
    // A file handed over whole is split in place, a NUL cut off there.
    TextLines handedOver;
    // A temporary owned array here and a view above: both ways of handing a file over must give
    // equal lines.
    handedOver.AppendFile(u"fuzz.galaxy", bytes.toByteArray());
    Require(handedOver == group.Lines, "a file handed over splits otherwise than a copied one");
    for (const QString &line : fileLines) {
        Require(!HasLineBreak(line) && !line.contains(QChar(u'\0')), "a split line holds a break or a NUL");
    }
    // Every kept line, the marker line included, also goes through the scanner checks.
    for (qsizetype i = 0; i < group.Lines.size(); ++i)
        CheckScanner(group.Lines.Line(i));

    // The callback's argument is dropped; only the sanitizers and CheckGroup judge the parse.
    ParseGroup(group, [](const QString &) {});
    CheckGroup(group);
    return 0;
}
