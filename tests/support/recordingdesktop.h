#pragma once

#include "browser/export.h"
#include "gamefolder/registry.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

// What a test arranges for opening files, and the recording of each open as
// a line ("open: <path>"); shared by the test desktops.
struct ArrangedOpening
{
    // Called for each open, while the opened file still exists.
    std::function<void(const QString &path)> OnOpen;
    // When set, the desktop has no program to open files with.
    bool OpenFails = false;

    bool RecordOpen(QStringList &calls, const QString &path) const;
};

// What a test arranges in the registry, and the recording of each look-up as
// a line ("registry key: <key>", "registry read: <key>\<value>").
struct ArrangedRegistry
{
    // Registry keys that exist, each with its text values.
    QHash<QString, QHash<QString, QString>> RegistryKeys;
    // Values that exist with a type other than text ("key\\value").
    QStringList RegistryNonText;

    bool RecordKeyExists(QStringList &calls, const QString &key) const;
    QString RecordReadText(QStringList &calls, const QString &key, const QString &valueName) const;
};

// A file viewer that records each call and runs what the test arranged in
// place of the desktop.
class RecordingViewer : public FileViewer, public ArrangedOpening
{
public:
    bool OpenWithDefaultApp(const QString &path) override { return RecordOpen(Calls, path); }

    QStringList Calls;
};

// A registry that records each call and answers from what the test arranged.
class RecordingRegistry : public RegistryReader, public ArrangedRegistry
{
public:
    bool RegistryKeyExists(const QString &key) override { return RecordKeyExists(Calls, key); }
    QString RegistryReadText(const QString &key, const QString &valueName) override
    {
        return RecordReadText(Calls, key, valueName);
    }

    QStringList Calls;
};
