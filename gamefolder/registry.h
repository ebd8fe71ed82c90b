#pragma once

#include <QString>

#include <memory>

// The system registry under HKEY_LOCAL_MACHINE, read only. A key path uses
// "\" between its components.
class RegistryReader
{
public:
    virtual ~RegistryReader();

    // True when the key can be opened for reading.
    virtual bool RegistryKeyExists(const QString &key) = 0;
    // The value's text as stored (on Linux, a path mapped into the Wine
    // prefix), empty when the key or value is absent. Raises
    // "Invalid data type for '<name>'" when the value holds something other
    // than text.
    virtual QString RegistryReadText(const QString &key, const QString &valueName) = 0;
};

// The registry of this system: Windows' own, elsewhere the one of the Wine
// prefix named by WINEPREFIX (else ~/.wine).
std::unique_ptr<RegistryReader> SystemRegistry();
