/*
 * Builds the error the program raises and the text its error box shows; each error keeps its
 * message and a UTF-8 copy that what() returns.
 */
#include "base/errors.h"

#include <QDir>
#include <QFileInfo>

QuillmarkError::QuillmarkError(QString message)
    : message_(std::move(message)), utf8_(message_.toUtf8())
{
}

QString ErrorBoxText(const QString &message)
{
    // For example, a message ending in a letter gains a ".", while one ending in "!" or ")" is
    // returned unchanged, since both sort before ".".
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

QuillmarkError CannotCreateFile(const QString &path, const QString &cause)
{
    const QString full = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    return QuillmarkError(QStringLiteral("Cannot create file \"%1\". %2").arg(full, cause));
}
