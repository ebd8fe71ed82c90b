#pragma once

#include "app/opener.h"
#include "app/platform.h"
#include "gamefolder/registry.h"

#include <memory>

// The platform services of a real desktop: Qt's message box, folder dialog
// and clipboard, the desktop's opener (xdg-open, or the shell on Windows),
// and the system's registry.
class DesktopPlatform : public Platform
{
public:
    void ShowMessage(const QString &text) override;
    void ShowError(const QString &text) override;
    std::optional<QString> ChooseFolder(const QString &title, const QString &startFolder) override;
    void SetClipboardText(const QString &text) override;
    bool OpenWithDefaultApp(const QString &path) override;
    RegistryReader &Registry() override;

private:
    std::unique_ptr<RegistryReader> registry_;
    std::unique_ptr<FileOpener> opener_;
};
