#pragma once

#include "loading/archive.h"
#include "loading/loadbudget.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What a reading of an archive delivered, as the tests compare it: a file's
// bytes where it was read whole, nothing for any other file.
struct Delivered
{
    bool ArchiveOpened = false;
    std::vector<std::optional<QByteArray>> Files;
    std::vector<SourceFile::State> States;
    QStringList Problems; // each file's problem, empty where it has none
    QString Failure;
};

Delivered DeliveredFrom(const ArchiveFiles &read);

// Reads the names out of the archive through reader within one fresh budget.
Delivered ReadThrough(const QString &reader, const QString &archive, const QStringList &innerNames,
                      int timeLimitMs = LoadBudget::DefaultTimeLimitMs,
                      qint64 budgetBytes = LoadBudget::DefaultBytes);
