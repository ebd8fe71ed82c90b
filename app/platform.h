#pragma once

#include <QString>
#include <optional>

// Everything the program asks of the desktop and the operating system, behind
// one small interface so that tests can put a recorder in its place.
class Platform
{
public:
    virtual ~Platform();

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

    // Asks the desktop to open the file with the user's default application
    // and returns at once, without waiting for it. False when the desktop
    // has no program to hand the file to.
    virtual bool OpenWithDefaultApp(const QString &path) = 0;

    // Registry under HKEY_LOCAL_MACHINE, read only. A key path uses "\" between
    // its components. RegistryKeyExists is true when the key can be opened for
    // reading. RegistryReadText gives the value's text as stored, empty when
    // the key or value is absent, and raises "Invalid data type for '<name>'"
    // when the value holds something other than text.
    virtual bool RegistryKeyExists(const QString &key) = 0;
    virtual QString RegistryReadText(const QString &key, const QString &valueName) = 0;
};
