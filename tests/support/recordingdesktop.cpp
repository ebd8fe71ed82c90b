#include "support/recordingdesktop.h"

#include "base/errors.h"

bool RecordingViewer::OpenWithDefaultApp(const QString &path)
{
    Calls << QStringLiteral("open: ") + path;
    if (OnOpen)
        OnOpen(path);
    return !OpenFails;
}

bool RecordingRegistry::RegistryKeyExists(const QString &key)
{
    Calls << QStringLiteral("registry key: ") + key;
    return RegistryKeys.contains(key);
}

QString RecordingRegistry::RegistryReadText(const QString &key, const QString &valueName)
{
    Calls << QStringLiteral("registry read: ") + key + u'\\' + valueName;
    if (RegistryNonText.contains(key + u'\\' + valueName))
        throw QuillmarkError(QStringLiteral("Invalid data type for '%1'").arg(valueName));
    return RegistryKeys.value(key).value(valueName);
}
