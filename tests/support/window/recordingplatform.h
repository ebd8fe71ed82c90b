#pragma once

#include "app/platform.h"
#include "gamefolder/registry.h"
#include "support/recordingdesktop.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// A platform that records every call as a readable line ("message: ...",
// "folder dialog: Select directory...", "clipboard: DoorIsOpen", ...) and
// answers from what the test arranged; it is its own registry.
class RecordingPlatform : public Platform, public RegistryReader, public ArrangedOpening, public ArrangedRegistry
{
public:
    void ShowMessage(const QString &text) override;
    void ShowError(const QString &text) override;
    std::optional<QString> ChooseFolder(const QString &title, const QString &startFolder) override;
    void SetClipboardText(const QString &text) override;
    bool OpenWithDefaultApp(const QString &path) override { return RecordOpen(Calls, path); }
    RegistryReader &Registry() override { return *this; }
    bool RegistryKeyExists(const QString &key) override { return RecordKeyExists(Calls, key); }
    QString RegistryReadText(const QString &key, const QString &valueName) override
    {
        return RecordReadText(Calls, key, valueName);
    }

    // Every call, in order.
    QStringList Calls;

    // The start folder of each folder dialog, in order.
    QStringList FolderStarts;
    // Answers of the folder dialog, taken one per call; cancelled when empty.
    QStringList FolderAnswers;
    // When set, setting the clipboard fails with this system description.
    std::optional<QString> ClipboardFailure;
    // The clipboard's content after the last successful set.
    QString Clipboard;
};
