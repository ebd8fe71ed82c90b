#pragma once

#include "browser/export.h"

#include <QString>
#include <optional>

class RegistryReader;

// Everything the window asks of the desktop and the operating system, behind
// one small interface so that tests can put a recorder in its place.
class Platform : public FileViewer
{
public:
    ~Platform() override;

    // Modal message box: the application title as caption, one OK button, no icon.
    virtual void ShowMessage(const QString &text) = 0;
    // The same box with an error icon; the text is shown as given.
    virtual void ShowError(const QString &text) = 0;

    // Modal folder dialog with the given title, opened at startFolder, folders
    // only (hidden ones included), no button that creates a folder. The chosen
    // folder's full path without a trailing separator, or nothing when the
    // user cancelled.
    virtual std::optional<QString> ChooseFolder(const QString &title, const QString &startFolder) = 0;

    // Replaces the clipboard's content with the text. Raises
    // "Cannot open clipboard: <cause>" when the clipboard cannot be set.
    virtual void SetClipboardText(const QString &text) = 0;

    // The registry the game folder is looked up in.
    virtual RegistryReader &Registry() = 0;
};
