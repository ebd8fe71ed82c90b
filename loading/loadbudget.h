#pragma once

#include <QDeadlineTimer>
#include <QString>

// What one load may spend, shared by every group it reads (all groups of a
// start-up, or one run of a tool): a deadline, and the bytes its files may
// hold together. A load past either ends, and the files not read by then
// are named as failed.
struct LoadBudget
{
    static constexpr int DefaultTimeLimitMs = 30000;
    static constexpr qint64 DefaultBytes = qint64(256) * 1024 * 1024;

    explicit LoadBudget(int timeLimitMs = DefaultTimeLimitMs, qint64 bytes = DefaultBytes)
        : Deadline(timeLimitMs), TimeLimitMs(timeLimitMs), Bytes(bytes), BytesLeft(bytes)
    {
    }

    // Counts bytes read against the budget; false when they do not fit.
    bool Spend(qint64 bytes)
    {
        if (bytes > BytesLeft)
            return false;
        BytesLeft -= bytes;
        return true;
    }

    // "the load's time limit of 30 s was reached"
    QString TimeLimitReached() const
    {
        return QStringLiteral("the load's time limit of %1 s was reached").arg(double(TimeLimitMs) / 1000.0);
    }
    // "the load's budget of 256 MiB was used up"
    QString BudgetUsedUp() const
    {
        constexpr qint64 MiB = 1024 * 1024;
        const QString amount = Bytes % MiB == 0 ? QStringLiteral("%1 MiB").arg(Bytes / MiB)
                                                : QStringLiteral("%1 bytes").arg(Bytes);
        return QStringLiteral("the load's budget of %1 was used up").arg(amount);
    }

    QDeadlineTimer Deadline;
    int TimeLimitMs;
    qint64 Bytes;
    qint64 BytesLeft;
};
