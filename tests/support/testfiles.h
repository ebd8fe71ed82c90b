#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

// Makes a temporary folder the process's current directory for the lifetime
// of the object, and goes back afterwards.
class ScopedCurrentDir
{
public:
    explicit ScopedCurrentDir(const QString &path);
    ~ScopedCurrentDir();
    ScopedCurrentDir(const ScopedCurrentDir &) = delete;
    ScopedCurrentDir &operator=(const ScopedCurrentDir &) = delete;

private:
    QString previous_;
};

// Whole file as bytes; empty when it cannot be read.
QByteArray ReadFileBytes(const QString &path);
// Writes bytes to a file, creating folders on the way; false on failure.
bool WriteFileBytes(const QString &path, const QByteArray &bytes);

// A list as "[first][second]...", so a failure shows every line and every
// empty one.
QString Bracketed(const QStringList &lines);
