/*
 * Small file helpers for tests: a scoped change of the current directory, whole-file reads and
 * writes that report failure as empty or false, and a bracketed join of lines.
 */
#include "support/testfiles.h"

#include <QFile>
#include <QFileInfo>

ScopedCurrentDir::ScopedCurrentDir(const QString &path)
    : previous_(QDir::currentPath())
{
    // The result of setCurrent is not checked; if it fails, the directory stays as it was and the
    // destructor still goes back to previous_.
    QDir::setCurrent(path);
}

ScopedCurrentDir::~ScopedCurrentDir()
{
    QDir::setCurrent(previous_);
}

QByteArray ReadFileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool WriteFileBytes(const QString &path, const QByteArray &bytes)
{
    // The result of mkpath is ignored; a folder that could not be made shows up as the open below
    // failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failure.
    return file.write(bytes) == bytes.size();
}

QString Bracketed(const QStringList &lines)
{
    QString out;
    for (const QString &line : lines)
        out += u'[' + line + u']';
    return out;
}
