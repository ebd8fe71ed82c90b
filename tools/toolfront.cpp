/*
 * Shared front end for the command-line tools. It writes messages to stderr prefixed with the
 * tool's name, and returns the failure and usage exit statuses. It turns parser failures into
 * short texts for UsageError, checks group numbers and makes paths absolute. Context hands out
 * pointers to this object's own budget and commits, so the object must outlive any loading that
 * uses them.
 */
#include "toolfront.h"

#include "groupdata/records.h"
#include "loading/archive.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

ToolFront::ToolFront(QString name)
    : name_(std::move(name))
{
}

void ToolFront::Say(const QString &message) const
{
    // The whole line is built first and written with one call, in the local 8-bit encoding.
    const QByteArray line = (name_ + QStringLiteral(": ") + message + u'\n').toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

int ToolFront::Fail(const QString &message) const
{
    Say(message);
    return Exit::Failed;
}

int ToolFront::UsageError(const QString &message, const QString &usage) const
{
    Say(message);
    std::fputs(usage.toLocal8Bit().constData(), stderr);
    return Exit::Usage;
}

std::optional<QString> ToolFront::Parse(QCommandLineParser &parser, const QStringList &arguments) const
{
    // Makes "-group" read as "--group".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (parser.parse(arguments))
        return std::nullopt;
    if (!parser.unknownOptionNames().isEmpty()) {
        const QString name = parser.unknownOptionNames().first();
        // A one-letter name gets one dash: "x" becomes "-x" and "verbose" becomes "--verbose".
        return QStringLiteral("unknown option \"%1\"").arg((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
    }
    // An option that takes a value ends the line; any other failure (a value
    // given to an option that takes none) in the toolkit's words.
    if (parser.errorText().startsWith(QStringLiteral("Missing value after")))
        return arguments.last() + QStringLiteral(" needs a value");
    return parser.errorText();
}

std::variant<int, QString> ToolFront::GroupNumber(const QString &value)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    // "abc" fails toInt, and "-1" fails the range check.
    if (!ok || n < 0 || n >= GroupCount)
        return QStringLiteral("--group takes 0, 1 or 2, not \"%1\"").arg(value);
    return n;
}

QString ToolFront::Absolute(const QString &path)
{
    // Resolves against the current folder and removes "." and "..". For example, "a/../b" in /work
    // becomes /work/b.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

LoadContext ToolFront::Context(const QString &logFolder)
{
    // The budget and commits pointers refer into this object.
    return {ReaderProgramIn(QCoreApplication::applicationDirPath()), Absolute(logFolder), &budget_, QString(), nullptr,
            &commits_};
}
