#include "parser/declparser.h"

#include "base/errors.h"
#include "base/safefile.h"
#include "parser/scanner.h"
#include "sources/records.h"
#include "sources/textlines.h"

#include <QDir>

#include <QFile>
#include <QHash>

#include <limits>
#include <string>
#include <vector>

namespace {

// The text is read as Windows-1252 bytes: one byte per character, and every
// character tested here is ASCII. Only what a record keeps is decoded.
// "=" ends a name too: the game's own files write some constants as
// "c_name= value", and the name must not swallow the "=".
constexpr QByteArrayView TokenDelimiters = "(;[{=";
constexpr QByteArrayView CommentStart = "//";
constexpr QByteArrayView IncludeWord = "include";
constexpr QByteArrayView ConstWord = "const";
constexpr QByteArrayView NativeWord = "native";

enum State { Nothing = 0, TypeExpected = 1, NameExpected = 2, Head = 3, Body = 4, Complete = 5 };
enum Kind { Plain = 0, NativeKind = 1, ConstKind = 2 };
enum Shape { Unseen = 0, Assignment = 1, Parameters = 2 };

// The parse log: created anew, each entry written through at once so that it
// survives whatever happens to the program afterwards.
class ParseLog
{
public:
    explicit ParseLog(const QString &path)
    {
        // Unbuffered: every write goes to the system at once, in one call.
        CreateFileAnew(file_, path, QIODevice::Unbuffered);
    }

    // Writes "adding non native " + name and the line end as one entry. A
    // failed write loses only this diagnostic line, never a declaration, so
    // it does not stop the parse.
    void WriteNonNative(QByteArrayView name)
    {
        entry_.resize(0);
        entry_ += "adding non native ";
        AppendAnsiAsUtf8(entry_, name);
        entry_ += "\r\n";
        file_.write(entry_);
    }

private:
    QFile file_;
    QByteArray entry_;
};

// Exact, case-sensitive comparison of text's start with word. Written out
// because it runs for nearly every line and token.
bool StartsWith(QByteArrayView text, QByteArrayView word)
{
    if (text.size() < word.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (text[i] != word[i])
            return false;
    }
    return true;
}

bool Equals(QByteArrayView text, QByteArrayView word)
{
    return text.size() == word.size() && StartsWith(text, word);
}

// The texts a record is built of grow in plain byte strings: appending to
// them is a copy and nothing more, and emptying one keeps its room.
void Append(std::string &buffer, QByteArrayView bytes)
{
    buffer.append(bytes.data(), size_t(bytes.size()));
}

QByteArrayView View(const std::string &buffer)
{
    return QByteArrayView(buffer.data(), qsizetype(buffer.size()));
}

// A record's text, decoded from the bytes it was built of.
QString Decode(QByteArrayView bytes)
{
    QString text;
    if (!bytes.isEmpty())
        AppendDecodedAnsi(text, bytes);
    return text;
}

// Position (0-based) of the first of the two characters a or b at or after
// from, or the line's length when neither follows.
qsizetype FindEither(QByteArrayView line, qsizetype from, char a, char b)
{
    const char *chars = line.data();
    const qsizetype length = line.size();
    for (qsizetype i = from; i < length; ++i) {
        const char c = chars[i];
        if (c == a || c == b)
            return i;
    }
    return length;
}

class Parser
{
public:
    Parser(GFile &group, ParseLog &log)
        : group_(group), log_(log)
    {
    }

    void ReadLine(QByteArrayView line);
    void Store();

private:
    void Finish();
    void OpenBody(bool firstPiece);
    void TakeBodyPiece(QByteArrayView line, int &j, bool firstPiece);
    int FindFunction(QByteArrayView name);

    GFile &group_;
    ParseLog &log_;

    State state_ = Nothing;
    Kind kind_ = Plain;
    Shape shape_ = Unseen;
    int depth_ = 0;
    std::string declaration_;
    // The name is one token: a view into the group's text, which stays put
    // for the whole parse.
    QByteArrayView name_;
    std::string body_;

    std::vector<GFunction> functions_;
    std::vector<GConstant> constants_;
    // Each function record's name as it stands in the text.
    std::vector<QByteArrayView> functionNames_;
    // First position of each function name among the first indexed_ records,
    // so that merging a definition into its prototype does not walk the whole
    // table every time.
    QHash<QByteArrayView, int> firstFunction_;
    size_t indexed_ = 0;
};

void Parser::ReadLine(QByteArrayView line)
{
    int j = SkipBlanks(line, 1);
    if (j == -1)
        return;
    const int length = int(line.size());
    if (state_ == Nothing) {
        const QByteArrayView rest = line.sliced(j - 1);
        if (StartsWith(rest, CommentStart) || StartsWith(rest, IncludeWord))
            return;
    }

    // Only the first piece of a line puts a line feed in front of itself in a body.
    bool firstPiece = true;
    while (j <= length) {
        const bool first = firstPiece;
        firstPiece = false;
        // Every step below moves j forward or moves the state forward
        // (0 to 1 to 2 to 3), so the loop always ends.
        switch (state_) {
        case Nothing:
        case TypeExpected:
        case NameExpected: {
            int next = j;
            const QByteArrayView token = ReadTokenView(line, j, TokenDelimiters, next);
            j = next;
            if (state_ == Nothing) {
                if (Equals(token, ConstWord)) {
                    kind_ = ConstKind;
                    state_ = TypeExpected;
                    break;
                }
                if (Equals(token, NativeWord)) {
                    kind_ = NativeKind;
                    state_ = TypeExpected;
                    break;
                }
                state_ = TypeExpected;
            }
            if (state_ == TypeExpected) {
                declaration_.clear();
                Append(declaration_, token);
                declaration_ += ' ';
                state_ = NameExpected;
            } else {
                Append(declaration_, token);
                name_ = token;
                state_ = Head;
            }
            break;
        }
        case Head:
            if (shape_ == Unseen) {
                j = SkipBlanks(line, j);
                if (j == -1)
                    j = length;
                const char c = line[j - 1];
                ++j;
                declaration_ += ' ';
                declaration_ += c;
                if (c == '(')
                    shape_ = Parameters;
                else if (c == '=')
                    shape_ = Assignment;
                else
                    state_ = Complete;
                break;
            }
            {
                const char c = line[j - 1];
                if (c == ';') {
                    ++j;
                    state_ = Complete;
                } else if (c == '{') {
                    ++j;
                    OpenBody(first);
                } else {
                    // A run of ordinary characters at once: each would only be appended.
                    const qsizetype stop = FindEither(line, j - 1, ';', '{');
                    Append(declaration_, line.sliced(j - 1, stop - (j - 1)));
                    j = int(stop) + 1;
                }
            }
            break;
        case Body:
            TakeBodyPiece(line, j, first);
            break;
        case Complete:
            // Never met here: the loop is left as soon as a declaration completes.
            j = length + 1;
            break;
        }
        if (state_ == Complete)
            break;
    }
    if (state_ == Complete)
        Finish();
}

void Parser::OpenBody(bool firstPiece)
{
    depth_ = 1;
    if (firstPiece)
        body_ += '\n';
    body_ += '{';
    state_ = Body;
}

void Parser::TakeBodyPiece(QByteArrayView line, int &j, bool firstPiece)
{
    // The rest of the line at once, up to and including the brace that closes
    // the body: character by character only the depth would change.
    if (firstPiece)
        body_ += '\n';
    const char *chars = line.data();
    const qsizetype length = line.size();
    qsizetype i = j - 1;
    for (; i < length; ++i) {
        const char c = chars[i];
        if (c == '{') {
            ++depth_;
        } else if (c == '}' && --depth_ == 0) {
            state_ = Complete;
            ++i;
            break;
        }
    }
    Append(body_, line.sliced(j - 1, i - (j - 1)));
    j = int(i) + 1;
}

// The position of the first function record named name, or -1. Records are
// indexed only when a lookup needs them: a file of natives alone never pays
// for the index.
int Parser::FindFunction(QByteArrayView name)
{
    for (; indexed_ < functionNames_.size(); ++indexed_) {
        const QByteArrayView recorded = functionNames_[indexed_];
        // A name recorded twice keeps its first position.
        if (!firstFunction_.contains(recorded))
            firstFunction_.insert(recorded, int(indexed_));
    }
    return firstFunction_.value(name, -1);
}

void Parser::Finish()
{
    if (shape_ == Parameters && kind_ != NativeKind) {
        log_.WriteNonNative(name_);
        const int found = FindFunction(name_);
        if (found >= 0) {
            if (!body_.empty())
                functions_[size_t(found)].Body = Decode(View(body_));
            shape_ = Unseen;
        }
    }
    if (shape_ == Assignment && kind_ != ConstKind)
        shape_ = Unseen;

    if (shape_ == Parameters) {
        functions_.push_back(GFunction{kind_ == NativeKind, Decode(name_), Decode(View(declaration_)), Decode(View(body_))});
        functionNames_.push_back(name_);
    } else if (shape_ == Assignment) {
        constants_.push_back(GConstant{Decode(name_), Decode(View(declaration_))});
    }

    // Emptied, not released: the texts are built again in the same buffers.
    state_ = Nothing;
    kind_ = Plain;
    shape_ = Unseen;
    declaration_.clear();
    name_ = {};
    body_.clear();
}

void Parser::Store()
{
    // The arrays are handed over whole, at their exact sizes, together with
    // the counts, so the group never shows counts its arrays do not back.
    functions_.shrink_to_fit();
    constants_.shrink_to_fit();
    group_.LastFunction = int(functions_.size()) - 1;
    group_.LastConstant = int(constants_.size()) - 1;
    group_.Functions = std::move(functions_);
    group_.Constants = std::move(constants_);
}

} // namespace

void ParseGroup(GFile &group, const ProgressSink &progress, const QString &logFolder)
{
    const QString logName = group.Name + QStringLiteral(".log");
    ParseLog log(logFolder.isEmpty() ? logName : QDir(logFolder).filePath(logName));
    Parser parser(group, log);
    auto report = [&progress](const QString &line) {
        if (progress)
            progress(line);
    };
    report(QStringLiteral("parsing %1:").arg(group.Name));

    const TextLines &lines = group.Lines;
    const qsizetype count = lines.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArrayView line = lines.Line(i);
        // Positions are ints; a line beyond their range cannot be read by them.
        if (line.size() > std::numeric_limits<int>::max())
            continue;
        parser.ReadLine(line);
    }

    parser.Store();
    report(QStringLiteral("found %1 functions").arg(group.LastFunction + 1));
    report(QStringLiteral("found %1 constants").arg(group.LastConstant + 1));
}
