#pragma once

#include "app/platform.h"
#include "gamefolder/registry.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// A platform that records every call as a readable line ("message: ...",
// "folder dialog: Select directory...", "clipboard: DoorIsOpen", ...) and
// answers from what the test arranged; it is its own registry.
class RecordingPlatform : public Platform, public RegistryReader
{
public:
    void ShowMessage(const QString &text) override;
    void ShowError(const QString &text) override;
    std::optional<QString> ChooseFolder(const QString &title, const QString &startFolder) override;
    void SetClipboardText(const QString &text) override;
    bool OpenWithDefaultApp(const QString &path) override;
    RegistryReader &Registry() override { return *this; }
    bool RegistryKeyExists(const QString &key) override;
    QString RegistryReadText(const QString &key, const QString &valueName) override;

    // Every call, in order.
    QStringList Calls;

    // The start folder of each folder dialog, in order.
    QStringList FolderStarts;
    // Answers of the folder dialog, taken one per call; cancelled when empty.
    QStringList FolderAnswers;
    // Registry keys that exist, each with its text values.
    QHash<QString, QHash<QString, QString>> RegistryKeys;
    // Values that exist with a type other than text ("key\\value").
    QStringList RegistryNonText;
    // When set, setting the clipboard fails with this system description.
    std::optional<QString> ClipboardFailure;
    // The clipboard's content after the last successful set.
    QString Clipboard;
    // Called for each open.
    std::function<void(const QString &path)> OnOpen;
    // When set, the desktop has no program to open files with.
    bool OpenFails = false;
};
