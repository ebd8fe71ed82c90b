#pragma once

#include <QString>
#include <exception>

// The one error type the program raises. It carries the exact text the user
// sees in the error box; the event loop's boundary and the start-up guard
// catch it and show it.
class QuillmarkError : public std::exception
{
public:
    explicit QuillmarkError(QString message);

    const QString &Message() const { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// The text an error box shows for a message: a "." is appended when the
// message is not empty and its last character sorts after ".".
QString ErrorBoxText(const QString &message);

// `Cannot create file "<full path>". <cause>`, the error of a file that
// cannot be created; the path is made absolute against the current directory.
QuillmarkError CannotCreateFile(const QString &path, const QString &cause);
