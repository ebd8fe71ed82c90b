#include "parser/declparser.h"

#include "base/bytesearch.h"
#include "base/hugepages.h"
#include "groupdata/records.h"
#include "groupdata/texttable.h"
#include "groupdata/textlines.h"
#include "parser/scanner.h"


#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The text is read as Windows-1252 bytes: one byte per character, and every
// character tested here is ASCII. Only what a record keeps is decoded.
// "=" ends a name too: the game's own files write some constants as
// "c_name= value", and the name must not swallow the "=".
QByteArrayView ReadDeclarationToken(QByteArrayView line, int start, int &position)
{
    return ReadTokenView<'(', ';', '[', '{', '='>(line, start, position);
}
constexpr QByteArrayView CommentStart = "//";
constexpr QByteArrayView IncludeWord = "include";
constexpr QByteArrayView ConstWord = "const";
constexpr QByteArrayView NativeWord = "native";
constexpr QByteArrayView MarkerBytes = "//QMFILE:";
constexpr QByteArrayView GalaxyExtension = ".galaxy";
// A banner is at least this many "-" or "=" after the "//".
constexpr qsizetype BannerLength = 10;

enum State { Nothing = 0, TypeExpected = 1, NameExpected = 2, Head = 3, Body = 4, Complete = 5 };
enum Kind { Plain = 0, NativeKind = 1, ConstKind = 2 };
enum Shape { Unseen = 0, Assignment = 1, Parameters = 2 };

// The parse log's entries, handed to the sink one by one as UTF-8 text
// without a line end.
class ParseLog
{
public:
    explicit ParseLog(const ParseLogSink &sink) : sink_(sink), entry_(NonNative.toByteArray()) {}

    // "adding non native " + name. The entry keeps its first words; a name
    // of ASCII bytes, nearly every one, is copied in as it is.
    void WriteNonNative(QByteArrayView name)
    {
        if (!sink_)
            return;
        if (IsAscii(name)) {
            entry_.resize(NonNative.size() + name.size());
            if (!name.isEmpty())
                std::memcpy(entry_.data() + NonNative.size(), name.data(), size_t(name.size()));
        } else {
            entry_.truncate(NonNative.size());
            AppendAnsiAsUtf8(entry_, name);
        }
        sink_(entry_);
    }

private:
    static constexpr QByteArrayView NonNative = "adding non native ";

    static bool IsAscii(QByteArrayView text)
    {
        unsigned char high = 0;
        for (const char c : text)
            high |= static_cast<unsigned char>(c);
        return high < 0x80;
    }

    const ParseLogSink &sink_;
    QByteArray entry_;
};

// Exact, case-sensitive comparison of text's start with word, one of the
// words above: inline, their sizes known, it takes a compare or two, and it
// runs for nearly every line and token.
bool StartsWith(QByteArrayView text, QByteArrayView word)
{
    return text.size() >= word.size() && std::memcmp(text.data(), word.data(), size_t(word.size())) == 0;
}

bool Equals(QByteArrayView text, QByteArrayView word)
{
    return text.size() == word.size() && StartsWith(text, word);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView TrimmedLeft(QByteArrayView text)
{
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return text.sliced(i);
}

QByteArrayView Trimmed(QByteArrayView text)
{
    text = TrimmedLeft(text);
    qsizetype end = text.size();
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    return text.first(end);
}

// A comment's text after its "//": ten or more "-" or "=" and nothing else.
bool IsBanner(QByteArrayView text)
{
    text = Trimmed(text);
    if (text.size() < BannerLength)
        return false;
    for (const char c : text) {
        if (c != '-' && c != '=')
            return false;
    }
    return true;
}

// The text of a comment line: what follows its "//" and the blanks after it.
QByteArrayView CommentText(QByteArrayView line)
{
    const QByteArrayView rest = TrimmedLeft(line);
    return StartsWith(rest, CommentStart) ? TrimmedLeft(rest.sliced(CommentStart.size())) : QByteArrayView();
}

// The group's record bytes while they are built. Room is kept ahead and
// written into directly: appending to a QByteArray piece by piece costs a
// call and its checks every time.
class ByteBuilder
{
public:
    // Room for expected bytes is asked for at once; pages never written
    // cost nothing, and the bytes are trimmed to their size at the end.
    // Large room is on huge pages: filling fresh memory small page by small
    // page costs about as much as the parse itself on some machines, and a
    // huge page taken whole wastes no more than the unfilled part of the
    // last one.
    explicit ByteBuilder(qsizetype expected) { Grow(std::max(expected, qsizetype(4096))); }

    qsizetype size() const { return size_; }
    char *data() { return data_; }
    const char *constData() const { return data_; }

    void Append(const char *bytes, qsizetype count)
    {
        // An empty token has no bytes at all, and memcpy takes no null.
        if (count == 0)
            return;
        if (count > capacity_ - size_)
            Grow(count);
        char *to = data_ + size_;
        // Most pieces are a token or two: copied here, in two overlapping
        // moves of their first and last bytes, instead of by a call.
        if (count >= 8 && count <= 16) {
            CopyEnds<quint64>(to, bytes, count);
        } else if (count >= 4 && count < 8) {
            CopyEnds<quint32>(to, bytes, count);
        } else if (count < 4) {
            to[0] = bytes[0];
            to[count / 2] = bytes[count / 2];
            to[count - 1] = bytes[count - 1];
        } else {
            std::memcpy(to, bytes, size_t(count));
        }
        size_ += count;
    }

    void Append(char c)
    {
        if (size_ == capacity_)
            Grow(1);
        data_[size_++] = c;
    }

    // Forgets everything from size on.
    void Truncate(qsizetype size) { size_ = size; }

    QByteArray Take()
    {
        bytes_.truncate(size_);
        bytes_.squeeze();
        data_ = nullptr;
        size_ = capacity_ = 0;
        return std::move(bytes_);
    }

private:
    // count bytes, at least a Word and at most two, as the Word at their
    // start and the Word at their end.
    template <typename Word>
    static void CopyEnds(char *to, const char *from, qsizetype count)
    {
        Word first;
        Word last;
        std::memcpy(&first, from, sizeof(Word));
        std::memcpy(&last, from + count - qsizetype(sizeof(Word)), sizeof(Word));
        std::memcpy(to, &first, sizeof(Word));
        std::memcpy(to + count - qsizetype(sizeof(Word)), &last, sizeof(Word));
    }

    void Grow(qsizetype more)
    {
        capacity_ = qsizetype(HugePageRoom(size_t(std::max(2 * capacity_, size_ + more))));
        bytes_.reserve(capacity_);
        bytes_.resize(capacity_);
        data_ = bytes_.data();
        // The room's last huge page is left to small ones: the resize wrote
        // a terminating zero at the room's end, which would take a whole
        // huge page for one byte.
        if (size_t(capacity_) > HugePageBytes) {
            // Filled from its start when it is new.
            if (size_ == 0)
                PrepareHugePages(data_, size_t(capacity_) - HugePageBytes);
            else
                AdviseHugePages(data_, size_t(capacity_) - HugePageBytes);
        }
    }

    QByteArray bytes_;
    char *data_ = nullptr;
    qsizetype size_ = 0;
    qsizetype capacity_ = 0;
};

// Room for count records asked for at once, on huge pages where it is
// large; pages never written cost nothing.
template <typename Record>
void Reserve(std::vector<Record> &records, size_t count)
{
    records.reserve(HugePageRoom(count * sizeof(Record)) / sizeof(Record));
    PrepareHugePages(records.data(), records.capacity() * sizeof(Record));
}

// Record texts are built straight into the group's RecordBytes, at its
// end: a declaration that yields no record is cut off again, and one that
// does stays where it was built.
class Parser
{
public:
    Parser(GFile &group, ParseLog &log)
        : group_(group), log_(log), bytes_(group.Lines.ByteSize())
    {
        // A line completes at most one declaration: room for as many
        // records as lines, asked for once, spares copying the arrays each
        // time they fill up.
        Reserve(functions_, size_t(group.Lines.size()));
        Reserve(constants_, size_t(group.Lines.size()));
    }

    // Reads line number index of the group's text.
    void ReadLine(QByteArrayView line, qsizetype index);
    void Store();

private:
    // A section's title, written into the record bytes when a record first
    // needs it: most headings (the contents, the banners of generated
    // files) title no declaration.
    struct Section
    {
        QByteArrayView Title;   // in the group's text
        TextSpan Written;
        bool IsWritten = false;
    };
    // A run of comment lines, written likewise on first need. Kind is the
    // kind of the first declaration it applied to (0 before one).
    struct NoteBlock
    {
        qsizetype FirstLine = 0;
        qsizetype LastLine = 0;
        int Kind = 0;
        TextSpan Written;
        bool IsWritten = false;
    };
    enum DeclarationKind { NoKind = 0, FunctionKind = 1, ConstantKind = 2 };

    void StartFile(QByteArrayView marker);
    void ReadComment(QByteArrayView text);
    void EndCommentRun();
    int AddSection(QByteArrayView title);
    void AddBlock(qsizetype firstLine, qsizetype lastLine);
    TextSpan SectionText(int section);
    TextSpan NotesText(int block);
    TextSpan AppendExtra(QByteArrayView text);
    SourceNotes NotesFor(DeclarationKind kind);
    void Finish();
    void OpenBody(bool firstPiece);
    void TakeBodyPiece(QByteArrayView line, int &j, bool firstPiece);
    int FindFunction(QByteArrayView name);
    QByteArrayView FunctionName(int k) const;
    struct Slot;
    Slot &Probe(quint32 hash, QByteArrayView name);
    void Append(QByteArrayView bytes) { bytes_.Append(bytes.data(), bytes.size()); }
    void Append(char c) { bytes_.Append(c); }
    QByteArrayView Piece(qsizetype start, qsizetype end) const
    {
        return QByteArrayView(bytes_.constData() + start, end - start);
    }
    void ReplaceBody(GFunction &function, qsizetype bodyStart);

    GFile &group_;
    ParseLog &log_;

    State state_ = Nothing;
    Kind kind_ = Plain;
    Shape shape_ = Unseen;
    int depth_ = 0;
    ByteBuilder bytes_;           // becomes the group's RecordBytes
    qsizetype declarationStart_ = 0;
    qsizetype nameStart_ = 0;
    qsizetype nameLength_ = 0;
    qsizetype bodyStart_ = -1;    // -1 until a body opens

    // What the comment lines outside declarations say: the sections and
    // note blocks met, which of them apply now, and those in force where
    // the open declaration began.
    qsizetype line_ = 0;          // the line being read
    std::vector<Section> sections_;
    std::vector<NoteBlock> blocks_;
    int section_ = -1;
    int block_ = -1;
    bool runOpen_ = false;        // the last line read was a comment line of block_
    bool bannerOpen_ = false;     // a banner was met that may open a heading
    qsizetype headingFirst_ = 0;  // the comment lines read since that banner
    qsizetype headingCount_ = 0;
    int declarationSection_ = -1;
    int declarationBlock_ = -1;
    qsizetype declarationLine_ = 0;
    QByteArrayView remark_;       // the open declaration's remark, on the line being read

    std::vector<GFunction> functions_;
    std::vector<GConstant> constants_;
    // Open addressing over the first indexed_ function records by name: each
    // slot holds a name's hash and its first record's position + 1 (0 when
    // empty). It lets merging a definition into its prototype skip walking
    // the whole table every time; the hash kept beside spares reading the
    // records' names for slots that hold other names.
    struct Slot
    {
        quint32 Hash = 0;
        int Position = 0;
    };
    std::vector<Slot> slots_;
    size_t names_ = 0;      // slots filled: the different names indexed
    size_t indexed_ = 0;    // records indexed
};

void Parser::ReadLine(QByteArrayView line, qsizetype index)
{
    line_ = index;
    // A file's marker line starts its notes afresh; inside an open
    // declaration it is read as the declaration's text, as before.
    if (!line.isEmpty() && line[0] == '/' && StartsWith(line, MarkerBytes)) {
        StartFile(line.sliced(MarkerBytes.size()));
        if (state_ == Nothing)
            return;
    }
    int j = SkipBlanks(line, 1);
    if (j == -1) {
        EndCommentRun();
        return;
    }
    const int length = int(line.size());
    if (state_ == Nothing) {
        const QByteArrayView rest = line.sliced(j - 1);
        if (StartsWith(rest, CommentStart)) {
            ReadComment(rest.sliced(CommentStart.size()));
            return;
        }
        EndCommentRun();
        if (StartsWith(rest, IncludeWord))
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
            const QByteArrayView token = ReadDeclarationToken(line, j, next);
            j = next;
            if (state_ == Nothing) {
                // The notes in force where the declaration begins are its own.
                declarationSection_ = section_;
                declarationBlock_ = block_;
                declarationLine_ = line_;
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
                declarationStart_ = bytes_.size();
                Append(token);
                Append(' ');
                state_ = NameExpected;
            } else {
                nameStart_ = bytes_.size();
                nameLength_ = token.size();
                Append(token);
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
                Append(' ');
                Append(c);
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
                    // A comment after the ";" on the same line remarks on the declaration.
                    const QByteArrayView after = TrimmedLeft(line.sliced(j - 1));
                    if (StartsWith(after, CommentStart))
                        remark_ = Trimmed(after.sliced(CommentStart.size()));
                } else if (c == '{') {
                    ++j;
                    OpenBody(first);
                } else {
                    // A run of ordinary characters at once: each would only be appended.
                    const qsizetype stop = FindAnyByte<';', '{'>(line.data(), j - 1, line.size());
                    Append(line.sliced(j - 1, stop - (j - 1)));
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

void Parser::StartFile(QByteArrayView marker)
{
    // A file without headings is its own section, named without ".galaxy".
    QByteArrayView name = marker;
    if (name.size() >= GalaxyExtension.size()
        && name.last(GalaxyExtension.size()).compare(GalaxyExtension, Qt::CaseInsensitive) == 0)
        name.chop(GalaxyExtension.size());
    section_ = AddSection(name);
    block_ = -1;
    runOpen_ = false;
    bannerOpen_ = false;
}

// A comment line outside any declaration; text follows its "//".
void Parser::ReadComment(QByteArrayView text)
{
    if (IsBanner(text)) {
        if (bannerOpen_ && headingCount_ > 0) {
            // Banner, comment lines, banner: a heading, titled by the first
            // of its lines that says anything.
            QByteArrayView title;
            for (qsizetype i = headingFirst_; i < headingFirst_ + headingCount_ && title.isEmpty(); ++i)
                title = Trimmed(CommentText(group_.Lines.Line(i)));
            section_ = AddSection(title);
            bannerOpen_ = false;
        } else {
            // Any other banner may open a heading; it ends the note block before it.
            bannerOpen_ = true;
            headingFirst_ = line_ + 1;
            headingCount_ = 0;
        }
        block_ = -1;
        runOpen_ = false;
        return;
    }
    if (bannerOpen_) {
        ++headingCount_;
        return;
    }
    if (runOpen_) {
        blocks_[size_t(block_)].LastLine = line_;
        return;
    }
    AddBlock(line_, line_);
    block_ = int(blocks_.size()) - 1;
    runOpen_ = true;
}

// A line that is no comment line outside a declaration ends the run of
// comment lines; a banner no second banner closed opened no heading, and the
// comment lines after it are a note block.
void Parser::EndCommentRun()
{
    if (bannerOpen_) {
        bannerOpen_ = false;
        if (headingCount_ > 0) {
            AddBlock(headingFirst_, headingFirst_ + headingCount_ - 1);
            block_ = int(blocks_.size()) - 1;
        }
    }
    runOpen_ = false;
}

int Parser::AddSection(QByteArrayView title)
{
    Section section;
    section.Title = title;
    sections_.push_back(section);
    return int(sections_.size()) - 1;
}

void Parser::AddBlock(qsizetype firstLine, qsizetype lastLine)
{
    NoteBlock block;
    block.FirstLine = firstLine;
    block.LastLine = lastLine;
    blocks_.push_back(block);
}

// Appends a text after the records' bytes, where no declaration is being
// built any more; empty when it is empty or would not fit the 32-bit places.
TextSpan Parser::AppendExtra(QByteArrayView text)
{
    const qsizetype start = bytes_.size();
    if (text.isEmpty() || start + text.size() > qsizetype(std::numeric_limits<quint32>::max()))
        return {};
    Append(text);
    return {quint32(start), quint32(text.size())};
}

TextSpan Parser::SectionText(int section)
{
    if (section < 0)
        return {};
    Section &s = sections_[size_t(section)];
    if (!s.IsWritten) {
        s.Written = AppendExtra(s.Title);
        s.IsWritten = true;
    }
    return s.Written;
}

TextSpan Parser::NotesText(int block)
{
    NoteBlock &b = blocks_[size_t(block)];
    if (b.IsWritten)
        return b.Written;
    b.IsWritten = true;
    // Each line's text, joined by line feeds; empty lines at the end dropped.
    const qsizetype start = bytes_.size();
    qsizetype end = start;
    for (qsizetype i = b.FirstLine; i <= b.LastLine; ++i) {
        if (i > b.FirstLine)
            Append('\n');
        const QByteArrayView text = CommentText(group_.Lines.Line(i));
        Append(text);
        if (!text.isEmpty())
            end = bytes_.size();
    }
    bytes_.Truncate(end);
    if (end == start || end > qsizetype(std::numeric_limits<quint32>::max())) {
        bytes_.Truncate(start);
        return {};
    }
    b.Written = {quint32(start), quint32(end - start)};
    return b.Written;
}

// The section, notes and remark of the declaration of the kind just read.
// Only called when a new record takes them, after its bytes. Each runs for
// every record: the texts already written are taken as they are.
inline SourceNotes Parser::NotesFor(DeclarationKind kind)
{
    SourceNotes notes;
    if (declarationSection_ >= 0) {
        const Section &s = sections_[size_t(declarationSection_)];
        notes.Section = s.IsWritten ? s.Written : SectionText(declarationSection_);
    }
    if (declarationBlock_ >= 0) {
        const NoteBlock &b = blocks_[size_t(declarationBlock_)];
        if (b.Kind == kind)
            notes.Notes = b.IsWritten ? b.Written : NotesText(declarationBlock_);
    }
    if (!remark_.isEmpty())
        notes.Remark = AppendExtra(remark_);
    return notes;
}

void Parser::OpenBody(bool firstPiece)
{
    depth_ = 1;
    bodyStart_ = bytes_.size();
    if (firstPiece)
        Append('\n');
    Append('{');
    state_ = Body;
}

void Parser::TakeBodyPiece(QByteArrayView line, int &j, bool firstPiece)
{
    // The rest of the line at once, up to and including the brace that closes
    // the body: character by character only the depth would change.
    if (firstPiece)
        Append('\n');
    const char *chars = line.data();
    const qsizetype length = line.size();
    qsizetype i = j - 1;
    while ((i = FindAnyByte<'{', '}'>(chars, i, length)) < length) {
        if (chars[i++] == '{') {
            ++depth_;
        } else if (--depth_ == 0) {
            state_ = Complete;
            break;
        }
    }
    Append(line.sliced(j - 1, i - (j - 1)));
    j = int(i) + 1;
}

QByteArrayView Parser::FunctionName(int k) const
{
    const TextSpan &span = functions_[size_t(k)].Name;
    return Piece(span.Start, qsizetype(span.Start) + span.Length);
}

// The slot that holds name, or the empty slot where it would go.
Parser::Slot &Parser::Probe(quint32 hash, QByteArrayView name)
{
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    while (slots_[at].Position != 0 && !(slots_[at].Hash == hash && FunctionName(slots_[at].Position - 1) == name))
        at = (at + 1) & mask;
    return slots_[at];
}

// The position of the first function record named name, or -1. Records are
// indexed only when a lookup needs them: a file of natives alone never pays
// for the index.
int Parser::FindFunction(QByteArrayView name)
{
    if (slots_.empty())
        slots_.assign(1024, Slot{});
    for (; indexed_ < functions_.size(); ++indexed_) {
        const QByteArrayView recorded = FunctionName(int(indexed_));
        const quint32 hash = TextHash(recorded);
        Slot &slot = Probe(hash, recorded);
        // A name recorded twice keeps its first position.
        if (slot.Position != 0)
            continue;
        slot = {hash, int(indexed_) + 1};
        // Kept at most half full, so that a look-up soon meets an empty slot.
        if (2 * ++names_ >= slots_.size()) {
            std::vector<Slot> filled(2 * slots_.size());
            filled.swap(slots_);
            const size_t mask = slots_.size() - 1;
            for (const Slot &moved : filled) {
                if (moved.Position == 0)
                    continue;
                size_t at = moved.Hash & mask;
                while (slots_[at].Position != 0)
                    at = (at + 1) & mask;
                slots_[at] = moved;
            }
        }
    }
    return Probe(TextHash(name), name).Position - 1;
}

// Gives the record the body just built at bodyStart. The old body's room is
// used again when the new one fits in it, as it does when the same file is
// read twice.
void Parser::ReplaceBody(GFunction &function, qsizetype bodyStart)
{
    const qsizetype length = bytes_.size() - bodyStart;
    if (length <= qsizetype(function.Body.Length)) {
        std::memcpy(bytes_.data() + function.Body.Start, bytes_.constData() + bodyStart, size_t(length));
        function.Body.Length = quint32(length);
        bytes_.Truncate(declarationStart_);
        return;
    }
    std::memmove(bytes_.data() + declarationStart_, bytes_.constData() + bodyStart, size_t(length));
    function.Body = {quint32(declarationStart_), quint32(length)};
    bytes_.Truncate(declarationStart_ + length);
}

void Parser::Finish()
{
    // The declaration's bytes, then the body's (none without a body).
    const qsizetype end = bytes_.size();
    const qsizetype bodyStart = bodyStart_ >= 0 ? bodyStart_ : end;
    // Places are 32-bit; a group's text that would need more keeps the
    // records found before.
    if (end > qsizetype(std::numeric_limits<quint32>::max()))
        shape_ = Unseen;

    if (shape_ == Assignment && kind_ != ConstKind)
        shape_ = Unseen;
    // A note block applies to declarations of the kind it first applied to,
    // and a declaration of the other kind ends it.
    const DeclarationKind declared = shape_ == Parameters ? FunctionKind : shape_ == Assignment ? ConstantKind : NoKind;
    if (declared != NoKind && declarationBlock_ >= 0) {
        NoteBlock &b = blocks_[size_t(declarationBlock_)];
        if (b.Kind == NoKind)
            b.Kind = declared;
        else if (b.Kind != declared && block_ == declarationBlock_)
            block_ = -1;
    }

    bool kept = false;   // whether the bytes built for this declaration stay
    if (shape_ == Parameters && kind_ != NativeKind) {
        const QByteArrayView name = Piece(nameStart_, nameStart_ + nameLength_);
        log_.WriteNonNative(name);
        const int found = FindFunction(name);
        if (found >= 0) {
            if (end > bodyStart) {
                GFunction &function = functions_[size_t(found)];
                ReplaceBody(function, bodyStart);
                // The lines of the definition that gave the body; the record
                // keeps the notes of the line that created it.
                function.FirstLine = quint32(declarationLine_);
                function.LineCount = quint32(line_ - declarationLine_ + 1);
                kept = true;
            }
            shape_ = Unseen;
        }
    }

    const TextSpan name{quint32(nameStart_), quint32(nameLength_)};
    const TextSpan declaration{quint32(declarationStart_), quint32(bodyStart - declarationStart_)};
    if (shape_ == Parameters) {
        // Filled in place: the arrays hold a record per line of room.
        GFunction &function = functions_.emplace_back();
        function.Native = kind_ == NativeKind;
        function.Name = name;
        function.Declaration = declaration;
        function.Body = {quint32(bodyStart), quint32(end - bodyStart)};
        if (end > bodyStart) {
            function.FirstLine = quint32(declarationLine_);
            function.LineCount = quint32(line_ - declarationLine_ + 1);
        }
        function.Source = NotesFor(FunctionKind);
        kept = true;
    } else if (shape_ == Assignment) {
        // A constant keeps no body.
        bytes_.Truncate(bodyStart);
        GConstant &constant = constants_.emplace_back();
        constant.Name = name;
        constant.Declaration = declaration;
        constant.Source = NotesFor(ConstantKind);
        kept = true;
    }
    if (!kept)
        bytes_.Truncate(declarationStart_);

    state_ = Nothing;
    kind_ = Plain;
    shape_ = Unseen;
    declarationStart_ = bytes_.size();
    nameStart_ = 0;
    nameLength_ = 0;
    bodyStart_ = -1;
    remark_ = {};
}

void Parser::Store()
{
    // A declaration still open when the text ends yields nothing.
    bytes_.Truncate(declarationStart_);
    // The arrays are handed over whole together with the counts, so the
    // group never shows counts its arrays do not back. They keep the room
    // asked for at the start: trimming it would copy every record once more,
    // while pages never written take no memory.
    group_.LastFunction = int(functions_.size()) - 1;
    group_.LastConstant = int(constants_.size()) - 1;
    group_.Functions = std::move(functions_);
    group_.Constants = std::move(constants_);
    group_.RecordBytes = bytes_.Take();
}

} // namespace

void ParseGroup(GFile &group, const ProgressSink &progress, const ParseLogSink &logSink)
{
    ParseLog log(logSink);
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
        parser.ReadLine(line, i);
    }

    parser.Store();
    report(QStringLiteral("found %1 functions").arg(group.LastFunction + 1));
    report(QStringLiteral("found %1 constants").arg(group.LastConstant + 1));
}
