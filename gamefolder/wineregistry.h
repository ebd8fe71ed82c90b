#pragma once

#include <QString>

// Reads the HKEY_LOCAL_MACHINE hive of a Wine prefix (its text file
// "system.reg"), which is where a game installed under Wine, Lutris, Proton
// or Bottles records its folder.
class WineRegistry
{
public:
    // prefix: the Wine prefix folder (the one holding system.reg, drive_c and dosdevices).
    explicit WineRegistry(QString prefix);

    // The prefix named by WINEPREFIX when set, else ~/.wine.
    static QString DefaultPrefix();

    // True when the key exists in the hive. Key paths are relative to
    // HKEY_LOCAL_MACHINE, components separated by one "\", matched without
    // regard to letter case. A missing or unreadable file has no keys.
    bool KeyExists(const QString &key) const;

    // The value's text mapped to a path of this system: its drive through the
    // prefix's dosdevices link (C: falls back to drive_c), backslashes turned
    // into "/", a trailing separator kept. Empty when the key or the value is
    // absent. Raises "Invalid data type for '<valueName>'" when the value is
    // not text (dword, hex and the like).
    QString ReadPathValue(const QString &key, const QString &valueName) const;

    // The value's raw text (escapes resolved, no path mapping); empty when
    // absent; raises like ReadPathValue.
    QString ReadText(const QString &key, const QString &valueName) const;

    // Maps a Windows path to this system through the prefix's drives.
    QString MapWindowsPath(const QString &windowsPath) const;

private:
    QString prefix_;
};
