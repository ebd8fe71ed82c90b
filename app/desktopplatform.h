#pragma once

#include "app/platform.h"

// The platform services of a real desktop: Qt's message box, folder dialog,
// clipboard and desktop services; on Linux the registry of the Wine prefix.
class DesktopPlatform : public Platform
{
public:
    void ShowMessage(const QString &text) override;
    void ShowError(const QString &text) override;
    std::optional<QString> ChooseFolder(const QString &title, const QString &startFolder) override;
    void SetClipboardText(const QString &text) override;
    bool OpenWithDefaultApp(const QString &path) override;
    bool RegistryKeyExists(const QString &key) override;
    QString RegistryReadText(const QString &key, const QString &valueName) override;
};
