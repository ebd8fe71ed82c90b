#pragma once

#include <QByteArray>
#include <QString>

// One file of a group as its source gave it.
struct SourceFile
{
    enum class State {
        NotRead,    // the source failed before it came to this file
        Read,       // Bytes hold the whole file
        Missing,    // the source does not hold it
        Damaged,    // the source holds it, but what it gave is not the file
        TooLarge,   // larger than a declaration file may be
        Unreadable, // there, but it could not be read
    };
    State Status = State::NotRead;
    QByteArray Bytes;
    // Damaged, TooLarge, Unreadable: what is wrong, in words ("damaged (0 of
    // 265707 bytes)").
    QString Problem;

    bool IsFailure() const
    {
        return Status == State::Damaged || Status == State::TooLarge || Status == State::Unreadable;
    }
};
