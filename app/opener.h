#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QProcess;

// Hands files to the desktop's opener program (xdg-open on Linux) without
// waiting for it: the window stays live while the opener looks for an
// editor, and an opener that ends in failure is reported when it ends.
class FileOpener : public QObject
{
public:
    // program: the opener, run with the file's path as its one argument;
    // empty when the system has none. report: receives CannotOpenMessage for
    // an opener that exits non-zero or crashes.
    FileOpener(QString program, std::function<void(const QString &message)> report, QObject *parent = nullptr);
    // Openers still running are left to finish on their own.
    ~FileOpener() override;

    // Starts the opener on path and returns once it runs; false when it
    // cannot be started.
    bool Open(const QString &path);

    // Openers started and not yet ended.
    int Running() const { return running_; }

private:
    QString program_;
    std::function<void(const QString &message)> report_;
    int running_ = 0;
};
