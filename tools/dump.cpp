// quillmark-dump: reads Galaxy declaration files as one group, exactly as the
// program reads a group out of the game archive, parses it and prints every
// function and constant as one JSON object per line. Used to diff the
// declarations of two game versions and to drive the parser by hand.
//
//   quillmark-dump [options] FILE...
//   quillmark-dump [options] --source ARCHIVE INNER...
//   quillmark-dump [options] --source ARCHIVE|GAMEFOLDER|DATAFOLDER|REPOSITORY [--version NAME]
//                  [--history] --group N
//
// With --group the files are loaded by the program's own loading code: a file
// missing from the archive is left out with a warning, as the window leaves
// it out. The parse log goes to --log DIR (the current directory by default),
// named after the group: the first file's name without its extension, or the
// group's own name with --group. --history adds to each record the build it
// exists since and those it changed in, across the source's git history.
#include "base/errors.h"
#include "base/jsonstring.h"
#include "browser/sinceindex.h"
#include "gamefolder/datafolder.h"
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "groupdata/textlines.h"
#include "groupdata/triggertexts.h"
#include "loading/archive.h"
#include "loading/gitrepository.h"
#include "loading/grouploading.h"
#include "loading/source.h"

#include "toolfront.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <variant>

namespace {

const char Usage[] =
    "usage: quillmark-dump [options] FILE...\n"
    "       quillmark-dump [options] --source ARCHIVE INNER...\n"
    "       quillmark-dump [options] --source ARCHIVE|GAMEFOLDER|DATAFOLDER|REPOSITORY [--version NAME]\n"
    "                      [--history] --group N\n"
    "Prints every function, then every constant, of the files read as one group,\n"
    "one JSON object per line. Writes the parse log <group>.log.\n"
    "  --stats          numbers of lines, functions and constants and the time spent, on stderr\n"
    "  --source PATH    an MPQ archive, a game folder whose newest patch archive is read, a\n"
    "                   folder of extracted game data, or a bare git repository of such data;\n"
    "                   with an archive, INNER names (folders separated by \\) are read out of it\n"
    "  --archive PATH   the same as --source\n"
    "  --version NAME   with a game folder: the patch folder to read (BaseNNNNN); with a git\n"
    "                   history: a build label (the newest version with it) or a commit id\n"
    "  --history        with --group: add \"since\" (the oldest version that holds the name) and\n"
    "                   \"changed\" (the versions its declaration changed in) to each record\n"
    "  --group N        the files of group N (0 Natives, 1 Triggers, 2 Game Data), loaded as\n"
    "                   the program loads them; a file not in the archive is a warning, a\n"
    "                   source or file that cannot be read an error\n"
    "  --strict         with --group: a file not in the archive is an error\n"
    "  --log DIR        folder of the parse log (default: the current directory)\n";

struct Options
{
    bool Stats = false;
    bool Strict = false;
    bool History = false;
    std::optional<QString> Source;
    std::optional<QString> Version;
    std::optional<int> Group;
    QString LogFolder = QStringLiteral(".");
    QStringList Names;
};

// Reads the command line into options; an error text when it is not usable.
std::optional<QString> ParseArguments(const ToolFront &front, const QStringList &arguments, Options &options,
                                      bool &help)
{
    QCommandLineParser parser;
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption stats(QStringLiteral("stats"));
    const QCommandLineOption strict(QStringLiteral("strict"));
    const QCommandLineOption history(QStringLiteral("history"));
    const QCommandLineOption source(QStringList{QStringLiteral("source"), QStringLiteral("archive")}, QString(),
                                    QStringLiteral("PATH"));
    const QCommandLineOption version(QStringLiteral("version"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption group(QStringLiteral("group"), QString(), QStringLiteral("N"));
    const QCommandLineOption log(QStringLiteral("log"), QString(), QStringLiteral("DIR"));
    parser.addOptions({helpOption, stats, strict, history, source, version, group, log});
    if (const auto error = front.Parse(parser, arguments))
        return error;
    help = parser.isSet(helpOption);
    if (help)
        return std::nullopt;
    options.Stats = parser.isSet(stats);
    options.Strict = parser.isSet(strict);
    options.History = parser.isSet(history);
    if (parser.isSet(source))
        options.Source = ToolFront::Absolute(parser.value(source));
    if (parser.isSet(version))
        options.Version = parser.value(version);
    if (parser.isSet(log))
        options.LogFolder = parser.value(log);
    if (parser.isSet(group)) {
        const auto n = ToolFront::GroupNumber(parser.value(group));
        if (const QString *error = std::get_if<QString>(&n))
            return *error;
        options.Group = std::get<int>(n);
    }
    options.Names = parser.positionalArguments();

    if (options.Group && !options.Source)
        return QStringLiteral("--group needs --archive");
    if (options.Group && !options.Names.isEmpty())
        return QStringLiteral("--group takes no file names");
    if (!options.Group && options.Names.isEmpty())
        return QStringLiteral("no files given");
    if (options.Version && !options.Group)
        return QStringLiteral("--version needs --group");
    if (options.Strict && !options.Group)
        return QStringLiteral("--strict needs --group");
    if (options.History && !options.Group)
        return QStringLiteral("--history needs --group");
    return std::nullopt;
}

// A file's name without its last extension: "natives.galaxy" gives "natives".
QString WithoutExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? fileName.left(dot) : fileName;
}

// Standard output through one buffer of its own: the records are written
// into it as UTF-8 JSON straight from their texts, and it goes out whenever
// it is full.
class JsonOut
{
public:
    ~JsonOut() { Flush(); }

    // The group whose record texts are written next (see RecordField).
    void RecordTextsOf(const GFile &group)
    {
        recordBytes_ = group.RecordBytes.constData();
        // Its bytes end in a terminating zero, which may be read too.
        recordReadable_ = group.RecordBytes.size() + 1;
    }

    // A short piece: a literal or a number's digits.
    void Raw(const char *text, size_t size)
    {
        if (used_ + size > sizeof(buffer_))
            Flush();
        std::memcpy(buffer_ + used_, text, size);
        used_ += size;
    }

    // A literal: its size is known here, and so is the copy's.
    template <size_t N>
    void Raw(const char (&text)[N])
    {
        Raw(text, N - 1);
    }

    void Number(int n)
    {
        // Indexes are never negative; written out, as a formatted print per
        // record shows in the dump's time, and straight into the buffer.
        constexpr size_t MostDigits = 10;
        if (used_ + MostDigits > sizeof(buffer_))
            Flush();
        unsigned value = n < 0 ? 0u : unsigned(n);
        size_t digits = 1;
        for (unsigned bound = 10; digits < MostDigits && value >= bound; bound *= 10)
            ++digits;
        char *p = buffer_ + used_ + digits;
        // Two digits a step.
        static constexpr char Pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                        "8081828384858687888990919293949596979899";
        for (; value >= 100; value /= 100) {
            p -= 2;
            std::memcpy(p, Pairs + 2 * (value % 100), 2);
        }
        if (value >= 10)
            std::memcpy(p - 2, Pairs + 2 * value, 2);
        else
            p[-1] = char('0' + value);
        used_ += digits;
    }

    // The inside of a JSON string from Windows-1252 bytes (or UTF-8 ones,
    // the game's trigger texts), written straight into the buffer a piece at
    // a time.
    void Text(QByteArrayView text, JsonSource source = JsonSource::Ansi)
    {
        for (qsizetype at = 0; at < text.size(); at += Piece) {
            const QByteArrayView piece = text.sliced(at, std::min(Piece, text.size() - at));
            if (used_ + size_t(JsonRoomFor(piece.size())) > sizeof(buffer_))
                Flush();
            char *end = WriteJsonText(buffer_ + used_, piece, source);
            used_ = size_t(end - buffer_);
        }
    }

    // ,"key":"value" — the key given with its quotes and colon and the
    // value's opening quote.
    template <size_t N>
    void Field(const char (&key)[N], QByteArrayView value, JsonSource source = JsonSource::Ansi)
    {
        Put(key, value, source, 0);
    }

    // The same for a record text of the group given to RecordTextsOf: the
    // bytes after it may be read ahead, which lets a short text be written
    // sixteen bytes at a time.
    template <size_t N>
    void RecordField(const char (&key)[N], TextSpan span)
    {
        const qsizetype end = qsizetype(span.Start) + qsizetype(span.Length);
        Put(key, QByteArrayView(recordBytes_ + span.Start, qsizetype(span.Length)), JsonSource::Ansi,
            recordReadable_ - end);
    }

    // False when standard output could not take everything.
    bool Finish()
    {
        Flush();
        return std::fflush(stdout) == 0 && ok_;
    }

private:
    // Longer texts are written a piece at a time, each with room of its own.
    static constexpr qsizetype Piece = 4096;

    template <size_t N>
    void Put(const char (&key)[N], QByteArrayView value, JsonSource source, qsizetype readableAfter)
    {
        if (value.size() > Piece) {
            Raw(key);
            Text(value, source);
            Raw("\"");
            return;
        }
        // Nearly every value is short: room for all of the field is made
        // once, and the three parts are written straight after each other.
        constexpr size_t keySize = N - 1;
        if (used_ + keySize + size_t(JsonRoomFor(value.size())) + 1 > sizeof(buffer_))
            Flush();
        char *out = buffer_ + used_;
        std::memcpy(out, key, keySize);
        out = WriteJsonText(out + keySize, value, source, readableAfter);
        *out++ = '"';
        used_ = size_t(out - buffer_);
    }

    void Flush()
    {
        if (used_ > 0)
            ok_ = std::fwrite(buffer_, 1, used_, stdout) == used_ && ok_;
        used_ = 0;
    }

    char buffer_[64 * 1024];
    size_t used_ = 0;
    bool ok_ = true;
    const char *recordBytes_ = nullptr;
    qsizetype recordReadable_ = 0;
};

// The fields of what the source says around a declaration, each only when
// it says something.
void PrintSourceNotes(JsonOut &out, const SourceNotes &notes)
{
    if (notes.Section.Length > 0)
        out.RecordField(",\"section\":\"", notes.Section);
    if (notes.Notes.Length > 0)
        out.RecordField(",\"notes\":\"", notes.Notes);
    if (notes.Remark.Length > 0)
        out.RecordField(",\"remark\":\"", notes.Remark);
}

// The fields of a function's trigger texts, each only when it is known.
void PrintTriggerTexts(JsonOut &out, const GFile &group, const GFunction &function)
{
    if (function.Trigger < 0)
        return;
    const TriggerView view = TriggerViewOf(group, function);
    if (!view.Title.isEmpty())
        out.Field(",\"title\":\"", view.Title.toUtf8(), JsonSource::Utf8);
    if (!view.Grammar.isEmpty())
        out.Field(",\"grammar\":\"", view.Grammar.toUtf8(), JsonSource::Utf8);
    if (!view.Hint.isEmpty())
        out.Field(",\"hint\":\"", view.Hint.toUtf8(), JsonSource::Utf8);
    if (!view.Params.isEmpty()) {
        out.Raw(",\"params\":[");
        for (qsizetype i = 0; i < view.Params.size(); ++i) {
            out.Raw(i == 0 ? "\"" : ",\"", i == 0 ? 1 : 2);
            out.Text(view.Params[i].toUtf8(), JsonSource::Utf8);
            out.Raw("\"");
        }
        out.Raw("]");
    }
}

// The since-index of a history, as the dump writes it: each version's
// label in UTF-8.
struct HistoryFields
{
    const SinceIndex &Index;
    std::vector<QByteArray> Labels;

    static void Quoted(JsonOut &out, QByteArrayView label)
    {
        out.Raw("\"");
        out.Text(label, JsonSource::Utf8);
        out.Raw("\"");
    }

    explicit HistoryFields(const SinceIndex &index) : Index(index)
    {
        for (const SinceVersion &version : index.Versions)
            Labels.push_back(version.Label.toUtf8());
    }

    // ,"since":"B59729","changed":["B62347"] — since null and changed empty
    // for a name no version holds.
    void Write(JsonOut &out, ApiRecordKind kind, const QString &name) const
    {
        const SinceEntry *entry = FindSince(Index, kind, name);
        out.Raw(",\"since\":");
        if (entry)
            Quoted(out, Labels[size_t(entry->Since)]);
        else
            out.Raw("null");
        out.Raw(",\"changed\":[");
        if (entry) {
            for (size_t i = 0; i < entry->Changed.size(); ++i) {
                if (i > 0)
                    out.Raw(",");
                Quoted(out, Labels[size_t(entry->Changed[i])]);
            }
        }
        out.Raw("]");
    }
};

// Every function in array order, then every constant, with their history
// when one is given; false when standard output could not take it.
bool PrintRecords(const GFile &group, const HistoryFields *history)
{
    // The output's own buffer is written whole: the standard one would
    // split each piece into two writes.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    JsonOut out;
    out.RecordTextsOf(group);
    for (int k = 0; k <= group.LastFunction; ++k) {
        const GFunction &f = group.Functions[size_t(k)];
        out.Raw("{\"kind\":\"function\",\"index\":");
        out.Number(k);
        if (f.Native)
            out.Raw(",\"native\":true");
        else
            out.Raw(",\"native\":false");
        out.RecordField(",\"name\":\"", f.Name);
        out.RecordField(",\"declaration\":\"", f.Declaration);
        out.RecordField(",\"body\":\"", f.Body);
        PrintSourceNotes(out, f.Source);
        PrintTriggerTexts(out, group, f);
        if (history)
            history->Write(out, ApiRecordKind::Function, group.Text(f.Name));
        out.Raw("}\n");
    }
    for (int k = 0; k <= group.LastConstant; ++k) {
        const GConstant &c = group.Constants[size_t(k)];
        out.Raw("{\"kind\":\"constant\",\"index\":");
        out.Number(k);
        out.RecordField(",\"name\":\"", c.Name);
        out.RecordField(",\"declaration\":\"", c.Declaration);
        PrintSourceNotes(out, c.Source);
        if (history)
            history->Write(out, ApiRecordKind::Constant, group.Text(c.Name));
        out.Raw("}\n");
    }
    return out.Finish();
}

QString Milliseconds(qint64 nanoseconds)
{
    return QString::number(double(nanoseconds) / 1e6, 'f', 3);
}

// What the dump reads: the files and the group they are read as.
struct DumpSource
{
    GroupSource Files;
    QString GroupName;
    QStringList Names; // the named files; empty for a group
    QString HistoryOf = QString(); // --history: the folder whose history is indexed
};

// The source a --group run reads, or why there is none.
std::variant<DumpSource, QString> GroupToRead(const Options &options)
{
    const auto resolved = ResolveSource(*options.Source);
    if (const auto *error = std::get_if<SourceError>(&resolved))
        return error->Message;
    const Source &source = std::get<Source>(resolved);
    if (options.Version && (source.Kind == SourceKind::Archive || source.Kind == SourceKind::GalaxyFile))
        return QStringLiteral("--version needs a game folder, a data folder or a repository, and \"%1\" is none")
            .arg(*options.Source);
    if (options.History && source.Head.isEmpty()) {
        QString message = QStringLiteral("--history needs a git history, and \"%1\" has none").arg(*options.Source);
        if (!source.HistoryNote.isEmpty())
            message += QStringLiteral(": ") + source.HistoryNote;
        return message;
    }
    const auto version = VersionToRead(source, options.Version.value_or(QString()));
    if (const auto *error = std::get_if<SourceError>(&version))
        return error->Message;
    return DumpSource{std::get<GroupSource>(version), GroupName(*options.Group), {},
                      options.History ? source.Path : QString()};
}

// The source a run on named files reads: names inside an archive, or files.
std::variant<DumpSource, QString> FilesToRead(const Options &options)
{
    if (options.Source) {
        const QString &archive = *options.Source;
        if (!QFileInfo::exists(archive))
            return QStringLiteral("\"%1\" does not exist").arg(archive);
        const QString first = MarkerLine(options.Names.first()).mid(MarkerPrefix.size());
        return DumpSource{{GroupSource::From::Archive, archive, QString(), {}}, WithoutExtension(first), options.Names};
    }
    QStringList paths;
    for (const QString &name : options.Names)
        paths << ToolFront::Absolute(name);
    return DumpSource{{GroupSource::From::LooseFiles, paths.first(), QString(), paths},
                      WithoutExtension(QFileInfo(paths.first()).fileName()), {}};
}

// What a load left out, as the warning for each file: a group's file is
// named as its source does not hold it.
QString NotInSource(const GroupSource &files, const QString &name)
{
    if (files.Kind == GroupSource::From::DataFolder)
        return QStringLiteral("\"%1\" is not in the data folder \"%2\"")
            .arg(DataFileMarkerName(name), QDir(files.Path).filePath(files.InnerFolder));
    if (files.Kind == GroupSource::From::Commit)
        return QStringLiteral("\"%1\" is not in commit %2 of \"%3\"")
            .arg(DataFileMarkerName(name), files.Commit.left(12), files.Path);
    return QStringLiteral("\"%1\" is not in the archive \"%2\"").arg(name.section(u'\\', -1), files.Path);
}

int Run(const QStringList &arguments)
{
    ToolFront front(QStringLiteral("quillmark-dump"));
    Options options;
    bool help = false;
    if (const auto error = ParseArguments(front, arguments, options, help))
        return front.UsageError(*error, QString::fromLatin1(Usage));
    if (help) {
        std::fputs(Usage, stdout);
        return Exit::Ok;
    }

    // A history is opened to resolve the source, again for the group and
    // for its index: libgit2 starts once for all of them.
    std::optional<GitLibrarySession> git;
    if (options.Source && MayLieInRepository(*options.Source))
        git.emplace();
    const auto chosen = options.Group ? GroupToRead(options) : FilesToRead(options);
    if (const QString *error = std::get_if<QString>(&chosen))
        return front.Fail(*error);
    const DumpSource &dump = std::get<DumpSource>(chosen);

    // Reading ends where parsing begins, which the parser's first line says.
    QElapsedTimer timer;
    timer.start();
    qint64 readTime = -1;
    const ProgressSink parsingBegins = [&](const QString &) {
        if (readTime < 0)
            readTime = timer.nsecsElapsed();
    };
    GFile group(dump.GroupName);
    GroupLoadResult result;
    try {
        const LoadContext context = front.Context(options.LogFolder);
        result = options.Group ? LoadGroup(group, *options.Group, dump.Files, context, parsingBegins)
                               : LoadFiles(group, dump.Files, dump.Names, context, parsingBegins);
    } catch (const QuillmarkError &error) {
        return front.Fail(error.Message());
    }
    const qint64 parseTime = timer.nsecsElapsed() - readTime;

    if (!options.Group && !result.FilesMissing.isEmpty()) {
        // Files named one by one must all be there.
        const QString &missing = result.FilesMissing.first();
        if (dump.Files.Kind == GroupSource::From::Archive)
            return front.Fail(QStringLiteral("cannot read \"%1\" from the archive \"%2\"").arg(missing, dump.Files.Path));
        return front.Fail(QStringLiteral("cannot read \"%1\": no such file").arg(missing));
    }
    for (const QString &file : result.FilesMissing)
        front.Say(NotInSource(dump.Files, file));
    if (result.Failure)
        return front.Fail(result.Failure->Line());
    if (options.Strict && !result.FilesMissing.isEmpty())
        return Exit::Failed;

    std::optional<HistoryFields> history;
    SinceIndexBuilt built;
    if (!dump.HistoryOf.isEmpty()) {
        built = BuildSinceIndex(dump.HistoryOf, {});
        if (!built.Index)
            return front.Fail(built.Failure);
        for (const QString &line : built.LeftOut)
            front.Say(line);
        history.emplace(*built.Index);
    }

    if (!PrintRecords(group, history ? &*history : nullptr))
        return front.Fail(QStringLiteral("cannot write to standard output"));

    if (options.Stats) {
        const QString stats = QStringLiteral("lines: %1\nfunctions: %2\nconstants: %3\nread: %4 ms\nparse: %5 ms\n")
                                  .arg(group.Lines.size())
                                  .arg(group.LastFunction + 1)
                                  .arg(group.LastConstant + 1)
                                  .arg(Milliseconds(readTime), Milliseconds(parseTime));
        std::fputs(stats.toLocal8Bit().constData(), stderr);
    }
    return Exit::Ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return Run(QCoreApplication::arguments());
}
