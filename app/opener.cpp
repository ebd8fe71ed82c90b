#include "app/opener.h"

#include "browser/export.h"

#include <QProcess>

#include <memory>

namespace {

// An opener that writes more than this to its standard error has said enough.
constexpr qsizetype MaxErrorBytes = 4096;

} // namespace

FileOpener::FileOpener(QString program, std::function<void(const QString &message)> report, QObject *parent)
    : QObject(parent), program_(std::move(program)), report_(std::move(report))
{
}

FileOpener::~FileOpener()
{
    // Deleting a QProcess kills it, and with it perhaps the editor it waits
    // for; an opener still running is let go instead.
    for (QProcess *process : findChildren<QProcess *>()) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->disconnect(this);
        process->setParent(nullptr);
    }
}

bool FileOpener::Open(const QString &path)
{
    if (program_.isEmpty())
        return false;
    auto *process = new QProcess(this);
    process->setProgram(program_);
    process->setArguments({path});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // Read as it comes, so a talkative opener never blocks on a full pipe.
    auto said = std::make_shared<QByteArray>();
    connect(process, &QProcess::readyReadStandardError, this, [process, said] {
        const QByteArray bytes = process->readAllStandardError();
        said->append(bytes.left(MaxErrorBytes - said->size()));
    });
    connect(process, &QProcess::finished, this, [this, process, path, said](int code, QProcess::ExitStatus status) {
        said->append(process->readAllStandardError().left(MaxErrorBytes - said->size()));
        --running_;
        process->deleteLater();
        if (status != QProcess::NormalExit || code != 0)
            report_(CannotOpenMessage(path, QString::fromLocal8Bit(*said)));
    });
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    ++running_;
    return true;
}
