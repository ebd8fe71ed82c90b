/*
 * Turns an archive read into the Delivered form the tests compare, and offers a one-call read
 * within a fresh budget.
 */
#include "support/archiveread.h"

Delivered DeliveredFrom(const ArchiveFiles &read)
{
    Delivered delivered;
    delivered.ArchiveOpened = read.ArchiveOpened;
    delivered.Failure = read.Failure;
    for (const SourceFile &file : read.Files) {
        // Only a file in the Read state keeps its bytes, and every other file gets nullopt; States
        // and Problems keep one entry per file in the same order.
        delivered.Files.push_back(file.Status == SourceFile::State::Read ? std::optional<QByteArray>(file.Bytes)
                                                                          : std::nullopt);
        delivered.States.push_back(file.Status);
        delivered.Problems << file.Problem;
    }
    return delivered;
}

Delivered ReadThrough(const QString &reader, const QString &archive, const QStringList &innerNames, int timeLimitMs,
                      qint64 budgetBytes)
{
    LoadBudget budget(timeLimitMs, budgetBytes);
    return DeliveredFrom(ReadArchiveFiles(reader, archive, innerNames, budget));
}
