/*
 * This is the shared recording logic of the test desktop doubles. Each call appends a readable
 * line to the caller's Calls list before it answers from what the test arranged, so tests can
 * check both the answers and the order of look-ups.
 */
#include "support/recordingdesktop.h"

#include "base/errors.h"

bool ArrangedOpening::RecordOpen(QStringList &calls, const QString &path) const
{
    calls << QStringLiteral("open: ") + path;
    // The hook runs before the result is returned, so it sees the path during the open.
    if (OnOpen)
        OnOpen(path);
    return !OpenFails;
}

bool ArrangedRegistry::RecordKeyExists(QStringList &calls, const QString &key) const
{
    calls << QStringLiteral("registry key: ") + key;
    return RegistryKeys.contains(key);
}

QString ArrangedRegistry::RecordReadText(QStringList &calls, const QString &key, const QString &valueName) const
{
    calls << QStringLiteral("registry read: ") + key + u'\\' + valueName;
    // Values listed in RegistryNonText throw, as a registry value of the wrong type would; an
    // absent key or value otherwise reads as empty text.
    if (RegistryNonText.contains(key + u'\\' + valueName))
        throw QuillmarkError(QStringLiteral("Invalid data type for '%1'").arg(valueName));
    return RegistryKeys.value(key).value(valueName);
}
