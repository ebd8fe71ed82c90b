// The registry of Windows itself, read through Qt's native settings format.
// Built on Windows only; elsewhere registry.cpp supplies the Wine prefix's.
#include "gamefolder/registry.h"

#include "base/errors.h"

#include <QSettings>
#include <QVariant>

namespace {

class WindowsRegistryReader : public RegistryReader
{
public:
    bool RegistryKeyExists(const QString &key) override
    {
        // Splits the key path at its last "\": for "A\B\C" the parent is "A\B" and the leaf is
        // "C".
        const QString parent = key.section(u'\\', 0, -2);
        const QString leaf = key.section(u'\\', -1);
        QSettings settings(QStringLiteral("HKEY_LOCAL_MACHINE\\") + parent, QSettings::NativeFormat);
        // A key counts as existing when it is listed among its parent's child groups, matched
        // ignoring letter case.
        return settings.childGroups().contains(leaf, Qt::CaseInsensitive);
    }

    QString RegistryReadText(const QString &key, const QString &valueName) override
    {
        QSettings settings(QStringLiteral("HKEY_LOCAL_MACHINE\\") + key, QSettings::NativeFormat);
        const QVariant value = settings.value(valueName);
        // An absent key or value gives an invalid variant, which reads as empty text rather than
        // as an error.
        if (!value.isValid())
            return QString();
        // Any value not stored as a string, such as a number, raises the same error as the Wine
        // reader.
        if (value.typeId() != QMetaType::QString)
            throw QuillmarkError(QStringLiteral("Invalid data type for '%1'").arg(valueName));
        return value.toString();
    }
};

} // namespace

std::unique_ptr<RegistryReader> SystemRegistry()
{
    return std::make_unique<WindowsRegistryReader>();
}
