/*
 * On systems other than Windows, SystemRegistry hands out a reader over the Wine prefix's hive.
 * Each call opens a fresh WineRegistry for the default prefix, so a changed WINEPREFIX takes
 * effect on the next read.
 */
#include "gamefolder/registry.h"

#include "gamefolder/wineregistry.h"

RegistryReader::~RegistryReader() = default;

#ifndef Q_OS_WIN

namespace {

// A game installed under Wine records its folder in the prefix's hive.
class WineRegistryReader : public RegistryReader
{
public:
    bool RegistryKeyExists(const QString &key) override
    {
        return WineRegistry(WineRegistry::DefaultPrefix()).KeyExists(key);
    }

    QString RegistryReadText(const QString &key, const QString &valueName) override
    {
        // Unlike the Windows reader, this gives the value already mapped to a path of this system.
        return WineRegistry(WineRegistry::DefaultPrefix()).ReadPathValue(key, valueName);
    }
};

} // namespace

std::unique_ptr<RegistryReader> SystemRegistry()
{
    return std::make_unique<WineRegistryReader>();
}

#endif
