#pragma once

#include "browser/export.h"
#include "gamefolder/registry.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

// A file viewer that records each call as a line ("open: <path>") and runs what the test arranged in place of the desktop.
class RecordingViewer : public FileViewer
{
public:
    bool OpenWithDefaultApp(const QString &path) override;

    QStringList Calls;
    // Called for each open, while the opened file still exists.
    std::function<void(const QString &path)> OnOpen;
    // When set, the desktop has no program to open files with.
    bool OpenFails = false;
};

// A registry that records each call as a line ("registry key: <key>",
// "registry read: <key>\<value>") and answers from what the test arranged.
class RecordingRegistry : public RegistryReader
{
public:
    bool RegistryKeyExists(const QString &key) override;
    QString RegistryReadText(const QString &key, const QString &valueName) override;

    QStringList Calls;
    // Registry keys that exist, each with its text values.
    QHash<QString, QHash<QString, QString>> RegistryKeys;
    // Values that exist with a type other than text ("key\\value").
    QStringList RegistryNonText;
};
