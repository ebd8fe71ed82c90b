// quillmark-dump: reads Galaxy declaration files as one group, exactly as the
// program reads a group out of the game archive, parses it and prints every
// function and constant as one JSON object per line. Used to diff the
// declarations of two game versions and to drive the parser by hand.
//
//   quillmark-dump [--stats] FILE...
//   quillmark-dump [--stats] --archive ARCHIVE INNER...
//   quillmark-dump [--stats] --archive ARCHIVE --group N
//
// The parse log is written to the current directory like the program does,
// named after the group: the first file's name without its extension, or
// the group's own name with --group.
#include "base/errors.h"
#include "app/globals.h"
#include "parser/declparser.h"
#include "sources/archive.h"
#include "sources/catalogue.h"
#include "sources/records.h"
#include "sources/textlines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// Far above any declaration file the game ships (well under 1 MB); a bigger
// file is refused rather than read into memory whole.
constexpr qint64 MaxFileSize = qint64(256) * 1024 * 1024;

const char Usage[] =
    "usage: quillmark-dump [--stats] FILE...\n"
    "       quillmark-dump [--stats] --archive ARCHIVE INNER...\n"
    "       quillmark-dump [--stats] --archive ARCHIVE --group N\n"
    "Prints every function, then every constant, of the files read as one group,\n"
    "one JSON object per line. Writes the parse log <group>.log in the current directory.\n"
    "  --stats          numbers of lines, functions and constants and the time spent, on stderr\n"
    "  --archive FILE   read INNER names (folders separated by \\) out of this MPQ archive\n"
    "  --group N        with --archive: the files of group N (0 Natives, 1 Triggers, 2 Game Data)\n";

struct Options
{
    bool Stats = false;
    std::optional<QString> Archive;
    std::optional<int> Group;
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

int UsageError(const QString &message)
{
    PrintLine(stderr, QStringLiteral("quillmark-dump: ") + message);
    std::fputs(Usage, stderr);
    return ExitUsage;
}

// Reads the command line into options; an error text when it is not usable.
std::optional<QString> ParseArguments(const QStringList &arguments, Options &options, bool &help)
{
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (optionsEnded || !argument.startsWith(u'-') || argument == u"-") {
            options.Names << argument;
            continue;
        }
        if (argument == u"--") {
            optionsEnded = true;
        } else if (argument == u"--help" || argument == u"-h") {
            help = true;
        } else if (argument == u"--stats") {
            options.Stats = true;
        } else if (argument == u"--archive" || argument == u"--group") {
            if (i + 1 >= arguments.size())
                return argument + QStringLiteral(" needs a value");
            const QString value = arguments[++i];
            if (argument == u"--archive") {
                options.Archive = value;
            } else {
                bool ok = false;
                const int n = value.toInt(&ok);
                if (!ok || n < 0 || n >= GroupCount)
                    return QStringLiteral("--group takes 0, 1 or 2, not \"%1\"").arg(value);
                options.Group = n;
            }
        } else {
            return QStringLiteral("unknown option \"%1\"").arg(argument);
        }
    }
    if (help)
        return std::nullopt;
    if (options.Group && !options.Archive)
        return QStringLiteral("--group needs --archive");
    if (options.Group && !options.Names.isEmpty())
        return QStringLiteral("--group takes no file names");
    if (!options.Group && options.Names.isEmpty())
        return QStringLiteral("no files given");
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
std::optional<QString> AppendLooseFile(QStringList &lines, const QString &path)
{
    QFile file(path);
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("cannot read \"%1\": it is a folder").arg(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString());
    if (file.size() > MaxFileSize)
        return QStringLiteral("cannot read \"%1\": larger than %2 MB").arg(path).arg(MaxFileSize / (1024 * 1024));
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString());
    if (bytes.size() > MaxFileSize)
        return QStringLiteral("cannot read \"%1\": larger than %2 MB").arg(path).arg(MaxFileSize / (1024 * 1024));

    QStringList fileLines;
    SetListText(fileLines, DecodeAnsi(bytes));
    fileLines.insert(0, MarkerLine(info.fileName()));
    lines.append(fileLines);
    return std::nullopt;
}

// Appends the inner names' lines read out of the archive, each under its
// marker line; an error text when the archive or any file was not read.
std::optional<QString> AppendArchiveFiles(QStringList &lines, const QString &archive, const QStringList &innerNames)
{
    const ArchiveFiles read =
        ReadArchiveFiles(ReaderProgramIn(QCoreApplication::applicationDirPath()), archive, innerNames);
    for (qsizetype i = 0; i < innerNames.size(); ++i) {
        const std::optional<QByteArray> &bytes = read.Files[size_t(i)];
        if (!bytes)
            return QStringLiteral("cannot read \"%1\" from the archive \"%2\"").arg(innerNames[i], archive);
        QStringList fileLines;
        SetListText(fileLines, DecodeAnsi(*bytes));
        fileLines.insert(0, MarkerLine(innerNames[i]));
        lines.append(fileLines);
    }
    return std::nullopt;
}

// Appends text as the inside of a JSON string: quotes, backslashes and
// control characters escaped, everything else as UTF-8.
void AppendJsonText(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (b < 0x20) {
                out += "\\u00";
                out += hex[b >> 4];
                out += hex[b & 15];
            } else {
                out += ch;
            }
        }
    }
}

void AppendField(QByteArray &out, const char *key, const QString &value)
{
    out += ",\"";
    out += key;
    out += "\":\"";
    AppendJsonText(out, value);
    out += '"';
}

bool WriteOut(const QByteArray &bytes)
{
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
}

// Every function in array order, then every constant; false when standard
// output could not take it.
bool PrintRecords(const GFile &group)
{
    QByteArray out;
    bool written = true;
    auto flushIfBig = [&out, &written] {
        if (out.size() >= 64 * 1024) {
            written = WriteOut(out) && written;
            out.clear();
        }
    };
    for (int k = 0; k <= group.LastFunction; ++k) {
        const GFunction &f = group.Functions[size_t(k)];
        out += "{\"kind\":\"function\",\"index\":";
        out += QByteArray::number(k);
        out += ",\"native\":";
        out += f.Native ? "true" : "false";
        AppendField(out, "name", f.Name);
        AppendField(out, "declaration", f.Declaration);
        AppendField(out, "body", f.Body);
        out += "}\n";
        flushIfBig();
    }
    for (int k = 0; k <= group.LastConstant; ++k) {
        const GConstant &c = group.Constants[size_t(k)];
        out += "{\"kind\":\"constant\",\"index\":";
        out += QByteArray::number(k);
        AppendField(out, "name", c.Name);
        AppendField(out, "declaration", c.Declaration);
        out += "}\n";
        flushIfBig();
    }
    written = WriteOut(out) && written;
    return std::fflush(stdout) == 0 && written;
}

QString Milliseconds(qint64 nanoseconds)
{
    return QString::number(double(nanoseconds) / 1e6, 'f', 3);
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
    QString groupName;
    QStringList lines;
    if (options.Group) {
        groupName = GroupName(*options.Group);
        QStringList innerNames;
        for (const QString &file : GroupFiles(*options.Group))
            innerNames.append(InnerNameFor(file));
        if (const auto error = AppendArchiveFiles(lines, *options.Archive, innerNames))
            return Fail(*error);
    } else if (options.Archive) {
        groupName = WithoutExtension(InnerFileName(options.Names.first()));
        if (const auto error = AppendArchiveFiles(lines, *options.Archive, options.Names))
            return Fail(*error);
    } else {
        groupName = WithoutExtension(QFileInfo(options.Names.first()).fileName());
        for (const QString &path : options.Names) {
            if (const auto error = AppendLooseFile(lines, path))
                return Fail(*error);
        }
    }
    const qint64 readTime = timer.nsecsElapsed();

    GFile group(groupName);
    group.Lines = std::move(lines);
    timer.restart();
    try {
        ParseGroup(group, {});
    } catch (const QuillmarkError &error) {
        return Fail(error.Message());
    }
    const qint64 parseTime = timer.nsecsElapsed();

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
    ResetGlobals();
    try {
        return Run(QCoreApplication::arguments());
    } catch (const QuillmarkError &error) {
        return Fail(error.Message()); // the reader beside the tool cannot be started
    }
}
