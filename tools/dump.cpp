// quillmark-dump: reads Galaxy declaration files as one group, exactly as the
// program reads a group out of the game archive, parses it and prints every
// function and constant as one JSON object per line. Used to diff the
// declarations of two game versions and to drive the parser by hand.
//
//   quillmark-dump [options] FILE...
//   quillmark-dump [options] --source ARCHIVE INNER...
//   quillmark-dump [options] --source ARCHIVE|GAMEFOLDER [--version BaseNNNNN] --group N
//
// With --group the files are loaded by the program's own loading code: a file
// missing from the archive is left out with a warning, as the window leaves
// it out. The parse log goes to --log DIR (the current directory by default),
// named after the group: the first file's name without its extension, or the
// group's own name with --group.
#include "base/bytesearch.h"
#include "base/errors.h"
#include "base/hugepages.h"
#include "gamefolder/datafolder.h"
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "groupdata/textlines.h"
#include "groupdata/triggertexts.h"
#include "loading/archive.h"
#include "loading/grouploading.h"
#include "loading/sourcepath.h"
#include "parser/declparser.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <variant>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// Far above any declaration file the game ships (well under 1 MB); a bigger
// file is refused rather than read into memory whole.
constexpr qint64 MaxFileSize = qint64(256) * 1024 * 1024;

const char Usage[] =
    "usage: quillmark-dump [options] FILE...\n"
    "       quillmark-dump [options] --source ARCHIVE INNER...\n"
    "       quillmark-dump [options] --source ARCHIVE|GAMEFOLDER [--version BaseNNNNN] --group N\n"
    "Prints every function, then every constant, of the files read as one group,\n"
    "one JSON object per line. Writes the parse log <group>.log.\n"
    "  --stats          numbers of lines, functions and constants and the time spent, on stderr\n"
    "                   (with --group, reading and parsing are one load, counted as reading)\n"
    "  --source PATH    an MPQ archive, or a game folder whose newest patch archive is read;\n"
    "                   with an archive, INNER names (folders separated by \\) are read out of it\n"
    "  --archive PATH   the same as --source\n"
    "  --version NAME   with a game folder: the patch folder to read (BaseNNNNN)\n"
    "  --group N        the files of group N (0 Natives, 1 Triggers, 2 Game Data), loaded as\n"
    "                   the program loads them; a file not in the archive is a warning\n"
    "  --strict         with --group: a file not in the archive is an error\n"
    "  --log DIR        folder of the parse log (default: the current directory)\n";

struct Options
{
    bool Stats = false;
    bool Strict = false;
    std::optional<QString> Source;
    std::optional<QString> Version;
    std::optional<int> Group;
    QString LogFolder;
    QStringList Names;
};

void PrintLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fprintf(stream, "%s\n", bytes.constData());
}

// Failure as one line on stderr.
int Fail(const QString &message)
{
    PrintLine(stderr, QStringLiteral("quillmark-dump: ") + message);
    return ExitFailed;
}

void Warn(const QString &message)
{
    PrintLine(stderr, QStringLiteral("quillmark-dump: ") + message);
}

int UsageError(const QString &message)
{
    PrintLine(stderr, QStringLiteral("quillmark-dump: ") + message);
    std::fputs(Usage, stderr);
    return ExitUsage;
}

// Reads the command line into options; an error text when it is not usable.
std::optional<QString> ParseArguments(const QStringList &arguments, Options &options, bool &help)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption stats(QStringLiteral("stats"));
    const QCommandLineOption strict(QStringLiteral("strict"));
    const QCommandLineOption source(QStringList{QStringLiteral("source"), QStringLiteral("archive")}, QString(),
                                    QStringLiteral("PATH"));
    const QCommandLineOption version(QStringLiteral("version"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption group(QStringLiteral("group"), QString(), QStringLiteral("N"));
    const QCommandLineOption log(QStringLiteral("log"), QString(), QStringLiteral("DIR"));
    parser.addOptions({helpOption, stats, strict, source, version, group, log});

    if (!parser.parse(arguments)) {
        if (!parser.unknownOptionNames().isEmpty()) {
            const QString name = parser.unknownOptionNames().first();
            return QStringLiteral("unknown option \"%1\"").arg((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
        }
        // The one other failure: an option that takes a value ends the line.
        return arguments.last() + QStringLiteral(" needs a value");
    }
    help = parser.isSet(helpOption);
    if (help)
        return std::nullopt;
    options.Stats = parser.isSet(stats);
    options.Strict = parser.isSet(strict);
    if (parser.isSet(source))
        options.Source = parser.value(source);
    if (parser.isSet(version))
        options.Version = parser.value(version);
    if (parser.isSet(log))
        options.LogFolder = parser.value(log);
    if (parser.isSet(group)) {
        const QString value = parser.value(group);
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok || n < 0 || n >= GroupCount)
            return QStringLiteral("--group takes 0, 1 or 2, not \"%1\"").arg(value);
        options.Group = n;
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
    return std::nullopt;
}

// A file's name without its last extension: "natives.galaxy" gives "natives".
QString WithoutExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? fileName.left(dot) : fileName;
}

// The name inside an archive without its folders, as the marker line shows it.
QString InnerFileName(const QString &innerName)
{
    return MarkerLine(innerName).mid(MarkerPrefix.size());
}

// Appends one loose file's lines under its marker line, as the archive
// reader hands a file over. An error text when the file cannot be read.
std::optional<QString> AppendLooseFile(TextLines &lines, const QString &path)
{
    QFile file(path);
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("cannot read \"%1\": it is a folder").arg(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString());
    if (file.size() > MaxFileSize)
        return QStringLiteral("cannot read \"%1\": larger than %2 MB").arg(path).arg(MaxFileSize / (1024 * 1024));
    QByteArray bytes;
    if (!file.isSequential() && file.size() > 0) {
        // A buffer of the file's size, advised for huge pages before the
        // read fills it; whatever the file gained since comes after.
        bytes.resize(qsizetype(file.size()));
        AdviseHugePages(bytes.data(), size_t(bytes.size()));
        const qint64 got = file.read(bytes.data(), bytes.size());
        bytes.truncate(got < 0 ? 0 : qsizetype(got));
        if (got >= 0 && !file.atEnd())
            bytes += file.read(MaxFileSize + 1 - got);
    } else {
        bytes = file.read(MaxFileSize + 1);
    }
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString());
    if (bytes.size() > MaxFileSize)
        return QStringLiteral("cannot read \"%1\": larger than %2 MB").arg(path).arg(MaxFileSize / (1024 * 1024));

    lines.AppendFile(info.fileName(), std::move(bytes));
    return std::nullopt;
}

// Appends the inner names' lines read out of the archive, each under its
// marker line; an error text when the archive or any file was not read.
std::optional<QString> AppendArchiveFiles(TextLines &lines, const QString &archive, const QStringList &innerNames,
                                          const QString &readerProgram)
{
    ArchiveFiles read = ReadArchiveFiles(readerProgram, archive, innerNames);
    for (qsizetype i = 0; i < innerNames.size(); ++i) {
        std::optional<QByteArray> &bytes = read.Files[size_t(i)];
        if (!bytes)
            return QStringLiteral("cannot read \"%1\" from the archive \"%2\"").arg(innerNames[i], archive);
        lines.AppendFile(innerNames[i], std::move(*bytes));
    }
    return std::nullopt;
}

// How each Windows-1252 byte is written inside a JSON string.
struct JsonForm
{
    char Bytes[8];
    size_t Size;
};

struct JsonTable
{
    bool Plain[256];        // the byte is written as itself
    JsonForm Forms[256];    // what is written for any other byte

    JsonTable()
    {
        static const char hex[] = "0123456789abcdef";
        for (int b = 0; b < 256; ++b) {
            JsonForm &form = Forms[b];
            form = {};
            Plain[b] = b >= 0x20 && b < 0x80 && b != '"' && b != '\\';
            auto put = [&form](const char *text) {
                form.Size = std::strlen(text);
                std::memcpy(form.Bytes, text, form.Size);
            };
            switch (b) {
            case '"': put("\\\""); continue;
            case '\\': put("\\\\"); continue;
            case '\n': put("\\n"); continue;
            case '\r': put("\\r"); continue;
            case '\t': put("\\t"); continue;
            case '\b': put("\\b"); continue;
            case '\f': put("\\f"); continue;
            default: break;
            }
            if (b < 0x20) {
                const char escaped[] = {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 15], 0};
                put(escaped);
                continue;
            }
            const char byte = char(b);
            QByteArray utf8;
            AppendAnsiAsUtf8(utf8, QByteArrayView(&byte, 1));
            put(utf8.constData());
        }
    }
};
const JsonTable kJson;

#if defined(QUILLMARK_HAVE_SSE2)
// One bit for each of sixteen bytes that a JSON string takes as it is. As
// signed bytes, exactly those from 0x20 to 0x7F are greater than 0x1F.
unsigned PlainMask(__m128i v)
{
    const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    const __m128i plain = _mm_andnot_si128(special, _mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)));
    return unsigned(_mm_movemask_epi8(plain));
}
#endif

// Standard output through one buffer of its own: the records are written
// into it as UTF-8 JSON straight from their texts, and it goes out whenever
// it is full.
class JsonOut
{
public:
    ~JsonOut() { Flush(); }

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
        // record shows in the dump's time.
        char digits[16];
        char *end = digits + sizeof(digits);
        char *p = end;
        unsigned value = n < 0 ? 0u : unsigned(n);
        do {
            *--p = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        Raw(p, size_t(end - p));
    }

    // The inside of a JSON string from Windows-1252 bytes: quotes,
    // backslashes and control characters escaped, everything else as UTF-8.
    // Bytes that stand for themselves are tested and copied sixteen at a
    // time where the processor can.
    void Text(QByteArrayView text)
    {
        const auto *in = reinterpret_cast<const unsigned char *>(text.data());
        const qsizetype size = text.size();
        qsizetype i = 0;
        while (i < size) {
            // Room for sixteen bytes, each in its longest form (a copy of a
            // form moves eight bytes).
            if (used_ + 16 * sizeof(JsonForm::Bytes) > sizeof(buffer_))
                Flush();
            char *out = buffer_ + used_;
#if defined(QUILLMARK_HAVE_SSE2)
            if (i + 16 <= size) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
                // All sixteen are stored; only the plain ones before the
                // first other byte are counted.
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v);
                const unsigned mask = PlainMask(v);
                if (mask == 0xFFFFu) {
                    used_ += 16;
                    i += 16;
                    continue;
                }
                const int plain = std::countr_zero(~mask);
                i += plain;
                out += plain;
                const JsonForm &form = kJson.Forms[in[i++]];
                std::memcpy(out, form.Bytes, sizeof(form.Bytes));
                used_ += size_t(plain) + form.Size;
                continue;
            }
#endif
            // Up to sixteen bytes one by one.
            const qsizetype stop = std::min(size, i + 16);
            const char *const start = out;
            for (; i < stop; ++i) {
                const unsigned char c = in[i];
                if (kJson.Plain[c]) {
                    *out++ = char(c);
                } else {
                    const JsonForm &form = kJson.Forms[c];
                    std::memcpy(out, form.Bytes, sizeof(form.Bytes));
                    out += form.Size;
                }
            }
            used_ += size_t(out - start);
        }
    }

    template <size_t N>
    void Field(const char (&key)[N], QByteArrayView value)
    {
        Raw(key);
        Text(value);
        Raw("\"");
    }

    // The inside of a JSON string from UTF-8 bytes (the game's trigger
    // texts): escaped as Text escapes, every byte from 0x80 on kept as it is.
    void Utf8Text(QByteArrayView text)
    {
        for (const char c : text) {
            const auto b = static_cast<unsigned char>(c);
            if (b >= 0x80 || kJson.Plain[b]) {
                Raw(&c, 1);
            } else {
                const JsonForm &form = kJson.Forms[b];
                Raw(form.Bytes, form.Size);
            }
        }
    }

    template <size_t N>
    void Utf8Field(const char (&key)[N], QByteArrayView value)
    {
        Raw(key);
        Utf8Text(value);
        Raw("\"");
    }

    // False when standard output could not take everything.
    bool Finish()
    {
        Flush();
        return std::fflush(stdout) == 0 && ok_;
    }

private:
    void Flush()
    {
        if (used_ > 0)
            ok_ = std::fwrite(buffer_, 1, used_, stdout) == used_ && ok_;
        used_ = 0;
    }

    char buffer_[64 * 1024];
    size_t used_ = 0;
    bool ok_ = true;
};

// The fields of what the source says around a declaration, each only when
// it says something.
void PrintSourceNotes(JsonOut &out, const GFile &group, const SourceNotes &notes)
{
    if (notes.Section.Length > 0)
        out.Field(",\"section\":\"", group.Bytes(notes.Section));
    if (notes.Notes.Length > 0)
        out.Field(",\"notes\":\"", group.Bytes(notes.Notes));
    if (notes.Remark.Length > 0)
        out.Field(",\"remark\":\"", group.Bytes(notes.Remark));
}

// The fields of a function's trigger texts, each only when it is known.
void PrintTriggerTexts(JsonOut &out, const GFile &group, const GFunction &function)
{
    if (function.Trigger < 0)
        return;
    const TriggerView view = TriggerViewOf(group, function);
    if (!view.Title.isEmpty())
        out.Utf8Field(",\"title\":\"", view.Title.toUtf8());
    if (!view.Grammar.isEmpty())
        out.Utf8Field(",\"grammar\":\"", view.Grammar.toUtf8());
    if (!view.Hint.isEmpty())
        out.Utf8Field(",\"hint\":\"", view.Hint.toUtf8());
    if (!view.Params.isEmpty()) {
        out.Raw(",\"params\":[");
        for (qsizetype i = 0; i < view.Params.size(); ++i) {
            out.Raw(i == 0 ? "\"" : ",\"", i == 0 ? 1 : 2);
            out.Utf8Text(view.Params[i].toUtf8());
            out.Raw("\"");
        }
        out.Raw("]");
    }
}

// Every function in array order, then every constant; false when standard
// output could not take it.
bool PrintRecords(const GFile &group)
{
    JsonOut out;
    for (int k = 0; k <= group.LastFunction; ++k) {
        const GFunction &f = group.Functions[size_t(k)];
        out.Raw("{\"kind\":\"function\",\"index\":");
        out.Number(k);
        if (f.Native)
            out.Raw(",\"native\":true");
        else
            out.Raw(",\"native\":false");
        out.Field(",\"name\":\"", group.Bytes(f.Name));
        out.Field(",\"declaration\":\"", group.Bytes(f.Declaration));
        out.Field(",\"body\":\"", group.Bytes(f.Body));
        PrintSourceNotes(out, group, f.Source);
        PrintTriggerTexts(out, group, f);
        out.Raw("}\n");
    }
    for (int k = 0; k <= group.LastConstant; ++k) {
        const GConstant &c = group.Constants[size_t(k)];
        out.Raw("{\"kind\":\"constant\",\"index\":");
        out.Number(k);
        out.Field(",\"name\":\"", group.Bytes(c.Name));
        out.Field(",\"declaration\":\"", group.Bytes(c.Declaration));
        PrintSourceNotes(out, group, c.Source);
        out.Raw("}\n");
    }
    return out.Finish();
}

QString Milliseconds(qint64 nanoseconds)
{
    return QString::number(double(nanoseconds) / 1e6, 'f', 3);
}

// The archive or data folder a --source names (a game folder gives the
// archive of the patch folder asked for, else of the newest one).
std::optional<QString> ArchiveOfSource(const Options &options, QString &archive, QString &dataFolder)
{
    const QString &source = *options.Source;
    if (options.Version && ClassifySourceFolder(source) != SourceFolderKind::GameFolder)
        return QStringLiteral("--version needs a game folder, and \"%1\" is none").arg(source);
    const auto resolved = ResolveSourcePath(source, options.Version.value_or(QString()));
    if (const auto *failure = std::get_if<SourceError>(&resolved))
        return failure->Message;
    const NamedSource &named = std::get<NamedSource>(resolved);
    archive = named.ArchivePath;
    dataFolder = named.TriggerLibs;
    return std::nullopt;
}

// The program that reads archives for the window, beside this tool.
QString ReaderProgramBesideTool()
{
    return ReaderProgramIn(QCoreApplication::applicationDirPath());
}

int Run(const QStringList &arguments)
{
    Options options;
    bool help = false;
    if (const auto error = ParseArguments(arguments, options, help))
        return UsageError(*error);
    if (help) {
        std::fputs(Usage, stdout);
        return ExitOk;
    }

    QElapsedTimer timer;
    timer.start();
    std::optional<GFile> loaded;
    QString groupName;
    TextLines lines;
    if (options.Group) {
        QString archive;
        QString dataFolder;
        if (const auto error = ArchiveOfSource(options, archive, dataFolder))
            return Fail(*error);
        const int n = *options.Group;
        loaded.emplace(GroupName(n));
        GroupLoadResult result;
        try {
            result = LoadGroup(*loaded, n, {archive, DefaultTriggerLibsPath, ReaderProgramBesideTool(), dataFolder},
                               options.LogFolder, {});
        } catch (const QuillmarkError &error) {
            return Fail(error.Message());
        }
        if (!result.ArchiveOpened)
            return Fail(QStringLiteral("cannot open the archive \"%1\"").arg(archive));
        for (const QString &file : result.FilesNotRead) {
            if (dataFolder.isEmpty())
                Warn(QStringLiteral("\"%1\" is not in the archive \"%2\"").arg(file.section(u'\\', -1), archive));
            else
                Warn(QStringLiteral("\"%1\" is not in the data folder \"%2\"").arg(file.section(u'/', -1), dataFolder));
        }
        if (options.Strict && !result.FilesNotRead.isEmpty())
            return ExitFailed;
    } else if (options.Source) {
        groupName = WithoutExtension(InnerFileName(options.Names.first()));
        if (const auto error = AppendArchiveFiles(lines, *options.Source, options.Names, ReaderProgramBesideTool()))
            return Fail(*error);
    } else {
        groupName = WithoutExtension(QFileInfo(options.Names.first()).fileName());
        for (const QString &path : options.Names) {
            if (const auto error = AppendLooseFile(lines, path))
                return Fail(*error);
        }
    }
    qint64 readTime = timer.nsecsElapsed();
    qint64 parseTime = 0;

    if (!loaded) {
        loaded.emplace(groupName);
        loaded->Lines = std::move(lines);
        timer.restart();
        try {
            ParseGroup(*loaded, {}, options.LogFolder);
        } catch (const QuillmarkError &error) {
            return Fail(error.Message());
        }
        parseTime = timer.nsecsElapsed();
    } else {
        // One load reads and parses; its time is given as reading.
        readTime = timer.nsecsElapsed();
    }
    const GFile &group = *loaded;

    if (!PrintRecords(group))
        return Fail(QStringLiteral("cannot write to standard output"));

    if (options.Stats) {
        PrintLine(stderr, QStringLiteral("lines: %1").arg(group.Lines.size()));
        PrintLine(stderr, QStringLiteral("functions: %1").arg(group.LastFunction + 1));
        PrintLine(stderr, QStringLiteral("constants: %1").arg(group.LastConstant + 1));
        PrintLine(stderr, QStringLiteral("read: %1 ms").arg(Milliseconds(readTime)));
        PrintLine(stderr, QStringLiteral("parse: %1 ms").arg(Milliseconds(parseTime)));
    }
    return ExitOk;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        return Run(QCoreApplication::arguments());
    } catch (const QuillmarkError &error) {
        return Fail(error.Message()); // the reader beside the tool cannot be started
    }
}
