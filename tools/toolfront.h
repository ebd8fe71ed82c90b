#pragma once

// What quillmark-dump and quillmark-diff share: reading their arguments,
// reporting errors, their exit codes, the reader they start and the one
// budget of a run's loads.

#include "loading/grouploading.h"
#include "loading/loadbudget.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace Exit {
constexpr int Ok = 0;
constexpr int Failed = 1; // a source or file could not be read, or the output not written
constexpr int Usage = 2;
} // namespace Exit

class ToolFront
{
public:
    explicit ToolFront(QString name);

    // "<name>: <message>" and a line break on standard error.
    void Say(const QString &message) const;
    // Says the message and gives Exit::Failed.
    int Fail(const QString &message) const;
    // Says the message, then the usage text, and gives Exit::Usage.
    int UsageError(const QString &message, const QString &usage) const;

    // Parses the arguments; nothing when the parser took them, else what is
    // wrong: `unknown option "--x"`, `--x needs a value`. "--" ends the
    // options.
    std::optional<QString> Parse(QCommandLineParser &parser, const QStringList &arguments) const;

    // A group number as --group gives it: 0, 1 or 2, else what is wrong.
    static std::variant<int, QString> GroupNumber(const QString &value);

    // A path from the command line, made absolute against the current
    // directory: the core takes absolute paths only.
    static QString Absolute(const QString &path);

    // What the tool's loads share: the reader beside the tool, the folder of
    // the parse logs and the run's one deadline and byte budget.
    LoadContext Context(const QString &logFolder);

private:
    QString name_;
    LoadBudget budget_;
    CommitCache commits_;
};
